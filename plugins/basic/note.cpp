// "note": writes its `text` to the log ("effect <name>: <text>") each time a
// tag gives it one, so that a script can say in the log what a key trigger
// or a part of the timeline did. It draws nothing and needs no place in the
// draw order. While the demo fast-forwards or rewinds, every past event runs
// again in every frame; notes stay quiet then, so that the log keeps one
// line per moment that really came.
#include "basic.h"

namespace {

class cNote : public cBasicEffect {
public:
    cNote() : cBasicEffect("note")
    {
        text = table.addText("text", "", 1024,
                             "written to the log after \"effect\" and the instance name, each time a tag gives it");
    }

    void configure(cTag* tag) override
    {
        cBasicEffect::configure(tag);
        if (tag && tag->findParam("text") && !(host && host->isSeeking()))
            getLog()->print("effect %s: %s", name, text->c_str());
    }

private:
    std::string* text;
};

} // namespace

cEffect* makeNote()
{
    return new cNote;
}
