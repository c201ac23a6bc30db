// boundary.h - calls from the host into a module's code.
//
// Every call into an effect (or a module's exports) goes through guardCall:
// an exception that leaves the module is caught here, logged with the
// module, the effect and the operation, and reported as false so the caller
// can drop the effect. What cannot be caught (a destructor that throws, since
// destructors are noexcept) ends the process through std::terminate; the
// terminate handler installed here first logs which module call was running,
// so the log's last line names the culprit.
//
// Call order: any time, on the one thread; calls nest (an effect's update may
// dispatch a tag that configures another effect).
#pragma once
#include <exception>

class cEffect;

// What the host is calling right now, for the log and the terminate handler.
struct cBoundaryCall {
    const char* module;   // the module's file name, or "" when unknown
    const char* effect;   // the instance name, or "" before it has one
    const char* type;     // the effect type asked for or made
    const char* op;       // "update", "draw", "getFX", ...
};

// Logs "ERROR module <module>: <op> of effect <effect> [<type>] threw: <what>".
void logBoundaryThrow(const cBoundaryCall& call, const char* what);

// Pushes and pops the running call for the terminate handler.
class cBoundaryScope {
public:
    explicit cBoundaryScope(const cBoundaryCall& call);
    ~cBoundaryScope();
    cBoundaryScope(const cBoundaryScope&) = delete;
    cBoundaryScope& operator=(const cBoundaryScope&) = delete;

private:
    const cBoundaryCall* outer;
};

// Runs call(); true when it returned, false (after the log line) when it threw.
template <class F>
bool guardCall(const cBoundaryCall& where, F&& call)
{
    cBoundaryScope scope(where);
    try {
        call();
        return true;
    } catch (const std::exception& error) {
        logBoundaryThrow(where, error.what());
    } catch (...) {
        logBoundaryThrow(where, "an exception that is not a std::exception");
    }
    return false;
}
