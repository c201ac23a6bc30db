// demo.h - the demo object: runs one top-level `demo` tag.
//
// Start-up creates one fDemo per top-level demo tag, hands it the tag through
// apply() and destroys it before looking at the next tag. For now this is a
// stand-in that accepts the tag and does nothing; apply() always returns 0.
#pragma once

class cTag;

class fDemo {
public:
    fDemo() = default;
    virtual ~fDemo() = default;
    fDemo(const fDemo&) = delete;
    fDemo& operator=(const fDemo&) = delete;

    // The command dispatcher: runs the tag's params and children. Always 0.
    int apply(cTag*) { return 0; }
};
