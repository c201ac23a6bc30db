// An effect that says which build of its module made it: "constant" logs
// "constant: <CONSTANT>" when it loads.
#include <strings.h>

#include "fx/effect.h"

namespace {

class cConstant : public cEffect {
public:
    int load() override
    {
        getLog()->print("constant: %s", CONSTANT);
        return 0;
    }
};

} // namespace

FX_EXPORT bool hasFX(const char* type) { return strcasecmp(type, "constant") == 0; }
FX_EXPORT cEffect* getFX(const char* type) { return hasFX(type) ? new cConstant : nullptr; }
