// The module boundary: the running call, its log line, and the terminate
// handler that names it.
#include "demo/boundary.h"

#include <cstdio>
#include <cstdlib>

#include "platform/log.h"

namespace {

// Keeps the running module calls as a linked stack: running points at the innermost, and each
// cBoundaryScope holds the one outside it and puts it back when destroyed. The terminate handler,
// installed by the first scope, reads running to name the call. Nothing is locked, so scopes must
// nest on one thread.
const cBoundaryCall* running = nullptr;
std::terminate_handler previousHandler = nullptr;

const char* orEmpty(const char* text) { return text ? text : ""; }

[[noreturn]] void terminateInModule()
{
    if (const cBoundaryCall* call = running) {
        getLog()->print("ERROR module %s: %s of effect %s [%s] ended the program", orEmpty(call->module),
                        orEmpty(call->op), orEmpty(call->effect), orEmpty(call->type));
        std::fprintf(stderr, "tessary: module %s: %s of effect %s [%s] ended the program\n", orEmpty(call->module),
                     orEmpty(call->op), orEmpty(call->effect), orEmpty(call->type));
    }
    // Chains to the handler it replaced; abort() covers one that returns.
    if (previousHandler)
        previousHandler();
    std::abort();
}

} // namespace

void logBoundaryThrow(const cBoundaryCall& call, const char* what)
{
    getLog()->print("ERROR module %s: %s of effect %s [%s] threw: %s", orEmpty(call.module), orEmpty(call.op),
                    orEmpty(call.effect), orEmpty(call.type), orEmpty(what));
}

cBoundaryScope::cBoundaryScope(const cBoundaryCall& call) : outer(running)
{
    static bool installed = false;
    if (!installed) {
        previousHandler = std::set_terminate(terminateInModule);
        installed = true;
    }
    // Only the address is kept, so the call must outlive the scope.
    running = &call;
}

cBoundaryScope::~cBoundaryScope() { running = outer; }
