// A frame driven from outside the run loop, for offline rendering: the clock
// is set rather than accumulated, so frame i of a render shows exactly the
// time the renderer names, however many frames came before it.
#include "demo/demo.h"

bool fDemo::stepFrame(float at, float step, bool draw)
{
    if (!hasContext())
        return false;
    frameStartTime = at;
    seekExact = true;
    seekTarget = at;
    updateOnly = !draw;
    holdClose();
    update(step);
    updateOnly = false;
    seekExact = false;
    if (closePending) {
        // An exit came during the frame: the window goes now, and the frame
        // it interrupted is not shown.
        releaseClose();
        return false;
    }
    releaseClose();
    return hasContext();
}
