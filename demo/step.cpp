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
    if (closePending && closeHold == 1) {
        // An exit came during the frame: the frame it interrupted is not
        // shown, and the window is the caller's to close, once it has read
        // back the frames before.
        closeHold = 0;
        closePending = false;
        return false;
    }
    releaseClose();
    return hasContext();
}
