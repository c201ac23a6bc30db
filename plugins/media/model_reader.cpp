/*
 * Loads models in a separate child process, so that a crash, a hang or runaway memory use while
 * decoding costs that child and not the player. readModel starts or reuses the child, sends it a
 * request over a socket pair and waits for the answer until a deadline. The child's loop,
 * serveModelRequests, loads the scene and sends back either its bytes or the reason for the
 * refusal. The parent rebuilds the scene from those bytes and hands it out only if it passes
 * wellFormed. Both ends copy raw structs in a fixed order, so the writing and the reading side of
 * a message have to change together.
 */
#include "model_reader.h"

#include "../helper_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro of its own, Clang through __has_feature. The second
// test is nested because a compiler without __has_feature could not parse it in the same #elif.
#define READER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define READER_SANITIZED 1
#endif
#endif

namespace {

using cClock = std::chrono::steady_clock;

// --- the scene as bytes ------------------------------------------------------------

struct cWriter {
    // Grows by appending only; fields carry no tags or names, so their order is the whole format.
    std::string out;
    // Copies the value's memory as it stands, in this machine's byte order and struct layout. That
    // is enough between two processes on one machine, but not for a file format.
    template <class T>
    void pod(const T& v)
    {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    // An 8-byte length, then the characters without a terminator: "abc" takes 8 + 3 = 11 bytes.
    void text(const std::string& s)
    {
        pod(uint64_t(s.size()));
        out += s;
    }
    // An 8-byte item count (not a byte count), then the items as one block: three floats take 8 +
    // 12 = 20 bytes, an empty list just the 8.
    template <class T>
    void list(const std::vector<T>& v)
    {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        pod(uint64_t(v.size()));
        if (!v.empty())
            out.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    }
};

// Reads what cWriter wrote. A failure is sticky: once `ok` is false, each later read returns false
// and moves nothing, so callers may chain reads and test `ok` once at the end.
struct cReader {
    // A reference, not a copy: the string has to outlive the reader.
    const std::string& in;
    // Never passes in.size(), which is why the subtraction `in.size() - at` below cannot wrap
    // around.
    size_t at = 0;
    bool ok = true;

    bool take(void* to, size_t n)
    {
        // Compares with what is left instead of adding to `at`, since at + n could overflow for a
        // huge n. With 10 bytes in all and at = 6, a request for 8 fails (only 4 left) and `at`
        // stays 6.
        ok = ok && n <= in.size() - at;
        if (ok && n > 0) {
            std::memcpy(to, in.data() + at, n);
            at += n;
        }
        return ok;
    }
    template <class T>
    bool pod(T& v)
    {
        return take(&v, sizeof v);
    }
    // A count of items of `size` bytes each that what is left can hold.
    bool count(uint64_t& n, size_t size)
    {
        // Dividing what is left avoids the overflow that n * size could have: with 20 bytes left
        // and 4-byte items, 5 passes and 6 fails. This bounds each later resize by the input's
        // real length. After a failure n must not be used, as it may hold the rejected value or an
        // older one.
        return pod(n) && (ok = n <= (in.size() - at) / (size ? size : 1));
    }
    bool text(std::string& s)
    {
        uint64_t n = 0;
        if (!count(n, 1))
            return false;
        s.assign(in.data() + at, size_t(n));
        at += size_t(n);
        return true;
    }
    template <class T>
    bool list(std::vector<T>& v)
    {
        uint64_t n = 0;
        if (!count(n, sizeof(T)))
            return false;
        // The count has passed, so this allocates no more bytes than the input still holds.
        v.resize(size_t(n));
        return take(v.data(), size_t(n) * sizeof(T));
    }
};

// Checks what the byte reader cannot judge: that array sizes agree with each other and that each
// index checked here points at something that exists. Code that uses the scene can then index
// through these links without testing them again.
bool wellFormed(const cModelScene& s)
{
    for (const cModelMesh& m : s.meshes) {
        // Three floats make a vertex: 12 positions give n = 4, which calls for 12 normals, 8 uvs
        // or none at all, and indices from 0 to 3.
        size_t n = m.positions.size() / 3;
        // The order matters: `corners` is known to be 1 to 3 before it serves as a divisor.
        // Because `material` must be below the number of materials, a mesh in a scene without
        // materials is refused.
        if (m.positions.size() % 3 || m.normals.size() != m.positions.size() ||
            (!m.uvs.empty() && m.uvs.size() != n * 2) || m.corners < 1 || m.corners > 3 ||
            m.indices.size() % m.corners || m.material >= s.materials.size())
            return false;
        for (uint32_t i : m.indices)
            if (i >= n)
                return false;
        for (const cModelBone& b : m.bones) {
            // Weights and vertices are parallel arrays, one weight for each vertex the bone moves.
            if (b.node < 0 || b.node >= int(s.nodes.size()) || b.weights.size() != b.vertices.size())
                return false;
            for (uint32_t v : b.vertices)
                if (v >= n)
                    return false;
        }
        // Each morph target has an entry in all three arrays, even where its list of normals is
        // empty.
        if (m.morphNormals.size() != m.morphPositions.size() || m.morphWeights.size() != m.morphPositions.size())
            return false;
        for (size_t k = 0; k < m.morphPositions.size(); ++k)
            if (m.morphPositions[k].size() != m.positions.size() ||
                (!m.morphNormals[k].empty() && m.morphNormals[k].size() != m.normals.size()))
                return false;
    }
    // A parent has to stand before its children, so node 0 can only have -1 (no parent), and node
    // 3 may have -1, 0, 1 or 2. This rules out cycles and lets one forward pass compute the nodes'
    // world transforms.
    for (size_t i = 0; i < s.nodes.size(); ++i) {
        if (s.nodes[i].parent >= int(i) || s.nodes[i].parent < -1)
            return false;
        for (uint32_t m : s.nodes[i].meshes)
            if (m >= s.meshes.size())
                return false;
    }
    // Unlike a bone or a channel, a camera may have node -1, that is, belong to none.
    for (const cModelCamera& c : s.cameras)
        if (c.node >= int(s.nodes.size()) || c.node < -1)
            return false;
    for (const cModelMaterial& m : s.materials)
        if (m.picture < -1 || m.picture >= int(s.pictures.size()))
            return false;
    for (const cModelAnimation& a : s.animations) {
        for (const cModelChannel& c : a.channels)
            if (c.node < 0 || c.node >= int(s.nodes.size()))
                return false;
        // Each key time carries one weight per morph target of the mesh: 5 times on a mesh with 2
        // targets need 10 weights. The mesh index is tested first because the last condition uses
        // it to index.
        for (const cModelMorphChannel& c : a.morphs)
            if (c.mesh >= s.meshes.size() || c.times.empty() ||
                c.weights.size() != c.times.size() * s.meshes[c.mesh].morphWeights.size())
                return false;
    }
    return true;
}

// --- the child ---------------------------------------------------------------------

using helper::sendAll;

// Reads n bytes, waiting at most until `deadline` (none: as long as it takes).
// *late tells a deadline that passed.
bool receiveAll(int fd, void* data, size_t n, const cClock::time_point* deadline, bool* late)
{
    // False with *late untouched means that the other end closed or the socket failed; readModel
    // relies on this difference to choose its message. Without a deadline `late` is never written,
    // so it may be null.
    char* p = static_cast<char*>(data);
    while (n > 0) {
        if (deadline) {
            // Worked out anew on each turn, so that neither signals nor data trickling in stretch
            // the total wait. Less than a whole millisecond left rounds to 0 and counts as late.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - cClock::now()).count();
            pollfd wait = {fd, POLLIN, 0};
            // The cap keeps the milliseconds within poll's int; a longer wait simply goes round
            // the loop again. A poll error other than EINTR falls through, and recv then reports
            // the trouble.
            int ready = left > 0 ? poll(&wait, 1, int(std::min<long long>(left, 1 << 30))) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                *late = true;
                return false;
            }
        }
        ssize_t got = recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

// Checked on both sides: readModel refuses a longer name before sending, and the child exits on a
// longer length.
constexpr uint32_t NAME_MAX_BYTES = 4096;
constexpr uint32_t PATH_BYTES = 4096;

// The request: the name, the limits, and the caller's working folder.
bool sendRequest(int fd, const std::string& name, const cModelLimits& limits)
{
    char here[PATH_BYTES];
    // When the folder cannot be told, an empty one is sent and the child stays in the folder it is
    // in.
    std::string folder = getcwd(here, sizeof here) ? here : "";
    uint32_t length = uint32_t(name.size()), folderLength = uint32_t(folder.size());
    // One write, so that the child wakes once.
    std::string request;
    // The order on the wire is name length, name, limits, folder length, folder;
    // serveModelRequests reads it back in just this order.
    request.append(reinterpret_cast<const char*>(&length), sizeof length).append(name);
    request.append(reinterpret_cast<const char*>(&limits), sizeof limits);
    request.append(reinterpret_cast<const char*>(&folderLength), sizeof folderLength).append(folder);
    return sendAll(fd, request.data(), request.size());
}

// The answer: a header (made or refused, the size) and the bytes: a scene,
// or the reason for the refusal. Bytes that fit the socket's buffer follow
// the header in the same write; larger ones travel in a memory file whose
// descriptor goes with the header (one round trip, however large the
// scene), else after the header on the socket.
constexpr size_t ANSWER_INLINE_MAX = 64 * 1024;

// Sent as raw memory, so both ends need the same layout. `size` counts the bytes that follow,
// whether on the socket or in the memory file.
struct cAnswer {
    uint8_t made = 0;
    uint8_t inMemoryFile = 0;
    uint64_t size = 0;
};

bool sendAnswer(int fd, bool made, const std::string& bytes)
{
    cAnswer answer{uint8_t(made ? 1 : 0), 0, bytes.size()};
    if (bytes.size() <= ANSWER_INLINE_MAX) {
        std::string whole(reinterpret_cast<const char*>(&answer), sizeof answer);
        whole += bytes;
        return sendAll(fd, whole.data(), whole.size());
    }
    // Without a memory file, or with one that could not be filled, inMemoryFile stays 0 and the
    // bytes go over the socket after the header.
    int memory = memfd_create("tessary-model", MFD_CLOEXEC);
    if (memory >= 0) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(memory, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        // A file written only in part is never announced; the flag and the descriptor go out
        // together or not at all, and the receiver checks this.
        answer.inMemoryFile = done == bytes.size() ? 1 : 0;
    }
    msghdr message = {};
    iovec part = {&answer, sizeof answer};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // The control buffer has to be aligned for cmsghdr, which a plain char array would not
    // guarantee.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (answer.inMemoryFile) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &memory, sizeof(int));
    }
    ssize_t sent;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    do
        sent = sendmsg(fd, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // A descriptor in flight keeps the memory file alive, so this end can let go of its own before
    // the receiver has taken it.
    if (memory >= 0)
        close(memory);
    if (sent <= 0)
        return false;
    // A header sent in part: the rest of it (the descriptor went with the first byte).
    if (size_t(sent) < sizeof answer &&
        !sendAll(fd, reinterpret_cast<const char*>(&answer) + sent, sizeof answer - size_t(sent)))
        return false;
    return answer.inMemoryFile || sendAll(fd, bytes.data(), bytes.size());
}

// Waits for the answer until `deadline`; its bytes in *bytes.
bool receiveAnswer(int fd, const cClock::time_point& deadline, bool* late, cAnswer* answer, std::string* bytes)
{
    // Stays -1 unless a descriptor came with the header; from then on this function owns it and
    // closes it below.
    int memory = -1;
    size_t got = 0;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - cClock::now()).count();
        pollfd wait = {fd, POLLIN, 0};
        int ready = left > 0 ? poll(&wait, 1, int(std::min<long long>(left, 1 << 30))) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            *late = true;
            return false;
        }
        msghdr message = {};
        // Asks for the header alone, so that bytes sent in the same write stay in the socket for
        // the later read. It has to be recvmsg, because a plain recv would drop the descriptor.
        iovec part = {answer, sizeof *answer};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
                std::memcpy(&memory, CMSG_DATA(c), sizeof(int));
        // A stream socket may deliver only part of the header; the rest is fetched below.
        got = size_t(n);
        break;
    }
    // The size is capped at 1 << 40 before anything is allocated for it, and the flag has to agree
    // with whether a descriptor really arrived.
    bool whole = receiveAll(fd, reinterpret_cast<char*>(answer) + got, sizeof *answer - got, &deadline, late) &&
                 answer->size <= (uint64_t(1) << 40) && (answer->inMemoryFile == 0) == (memory < 0);
    if (whole) {
        // A size this process cannot provide becomes a failed read instead of an exception in the
        // caller.
        try {
            bytes->resize(size_t(answer->size));
        } catch (const std::bad_alloc&) {
            whole = false;
        }
    }
    if (whole && memory >= 0) {
        size_t done = 0;
        while (done < bytes->size()) {
            // The descriptor shares its file offset with the sender's, which stands at the end
            // after writing, so reading has to name its positions from 0.
            ssize_t n = pread(memory, &(*bytes)[done], bytes->size() - done, off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        whole = done == bytes->size();
    } else if (whole) {
        whole = receiveAll(fd, &(*bytes)[0], bytes->size(), &deadline, late);
    }
    if (memory >= 0)
        close(memory);
    return whole;
}

// The child dies quietly when the reader crashes (the parent tells why), and
// may not take more memory than READER_MEMORY_BYTES beyond what it was
// forked with (sanitizer builds reserve far more address space, so there
// the limit is left out).
#ifndef READER_SANITIZED
constexpr uint64_t READER_MEMORY_BYTES = 3ull << 30;
#endif

// Called once, before the first request. A forked child inherits the parent's signal handlers;
// with the defaults back, a crash ends it by the signal itself, which cReaderProcess::stop can
// then report.
void settleChild()
{
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        std::signal(signal, SIG_DFL);
#ifndef READER_SANITIZED
    // The first number in statm is the whole address space in pages, the same thing RLIMIT_AS
    // limits. With 50,000 pages of 4096 bytes the limit is 204,800,000 + 3,221,225,472 =
    // 3,426,025,472 bytes. If it cannot be read, no limit is set.
    unsigned long long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    if (pages > 0) {
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = rlim_t(pages * uint64_t(sysconf(_SC_PAGESIZE)) + READER_MEMORY_BYTES);
        setrlimit(RLIMIT_AS, &limit);
    }
#endif
}

} // namespace

// Serves one request after another until the socket closes or a request is malformed. It leaves by
// _exit, because a forked child must not run the exit handlers and static destructors it copied
// from the parent.
[[noreturn]] void serveModelRequests(int fd)
{
    settleChild();
    for (;;) {
        uint32_t length = 0;
        // A closed socket is the normal end: the parent closes its own end to let the child go.
        // After an excessive length the stream cannot be brought back into step, so that ends the
        // child too.
        if (!receiveAll(fd, &length, sizeof length, nullptr, nullptr) || length > NAME_MAX_BYTES)
            _exit(0);
        std::string name(length, '\0');
        cModelLimits limits;
        uint32_t folderLength = 0;
        if (!receiveAll(fd, name.data(), length, nullptr, nullptr) ||
            !receiveAll(fd, &limits, sizeof limits, nullptr, nullptr) ||
            !receiveAll(fd, &folderLength, sizeof folderLength, nullptr, nullptr) || folderLength > PATH_BYTES)
            _exit(0);
        std::string folder(folderLength, '\0');
        if (!receiveAll(fd, folder.data(), folderLength, nullptr, nullptr))
            _exit(0);
        // Data files resolve from the folder the caller works in now.
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            if (!sendAnswer(fd, false, "cannot be read: the working folder is gone"))
                _exit(0);
            // The whole request has been read by now, so the stream is in step and the child can
            // take the next one.
            continue;
        }
        std::string error;
        std::unique_ptr<cModelScene> scene = cModelScene::load(name, limits, &error);
        bool made = scene != nullptr;
        std::string payload = made ? sceneToBytes(*scene) : error;
        // The payload holds its own copy, so the scene's memory is given back before sending
        // instead of being held while the child waits for the next request.
        scene.reset();
        // Neither _exit nor SIGKILL flushes stdio, so output still buffered from loading would be
        // lost with the child.
        std::fflush(nullptr);
        if (!sendAnswer(fd, made, payload))
            _exit(0);
    }
}

// --- the parent's side -------------------------------------------------------------

namespace {

// The descriptor of the socket in the reader program.
constexpr int READER_FD = 3;

// The reader program: beside this library, else (for a library loaded from
// a copy) beside the player or where the player's effect libraries are
// installed. Empty when there is none.
std::string readerProgram()
{
    return helper::findProgram(reinterpret_cast<void*>(&serveModelRequests), MODEL_READER_PROGRAM,
                               TESSARY_INSTALL_LIBDIR);
}

// Starts the reader program with `end` as its descriptor READER_FD.
pid_t spawnReader(const std::string& program, int end)
{
    // dup2 onto itself would keep close-on-exec: move it first.
    int moved = end == READER_FD ? fcntl(end, F_DUPFD_CLOEXEC, READER_FD + 1) : end;
    if (moved < 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, moved, READER_FD);
    // These strings own the memory argv points into, so they have to live until posix_spawn
    // returns.
    std::string path = program, fd = std::to_string(READER_FD), parent = std::to_string(getpid());
    char* argv[] = {path.data(), fd.data(), parent.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns its error code directly and does not report through errno.
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (moved != end)
        close(moved);
    return pid;
}

// Owns the child and the parent's end of the socket. `pid` and `fd` are set together and cleared
// together, and one child serves many reads until stop() is called.
class cReaderProcess {
public:
    ~cReaderProcess() { stop(); }

    // Does nothing when a child is already there. It does not notice a child that has died since;
    // readModel finds that out when sending fails.
    bool start()
    {
        if (pid > 0)
            return true;
        // ends[0] stays with the parent and ends[1] goes to the child. Close-on-exec keeps other
        // programs started meanwhile from holding an end open, which would hide the closing of the
        // socket.
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return false;
        // A program of its own where there is one: a process forked from
        // this one may inherit a lock another thread held (a decoder's, the
        // allocator's) and wait for it for ever.
        if (!programFound) {
            program = readerProgram();
            programFound = true;
        }
        if (!program.empty()) {
            pid_t child = spawnReader(program, ends[1]);
            close(ends[1]);
            if (child < 0) {
                close(ends[0]);
                return false;
            }
            pid = child;
            fd = ends[0];
            return true;
        }
        pid_t parent = getpid();
        std::fflush(nullptr);   // or the child would write what the parent had buffered again
        pid_t child = fork();
        if (child < 0) {
            close(ends[0]);
            close(ends[1]);
            return false;
        }
        if (child == 0) {
            // The child must not hold the parent's end, or it would never see the socket close.
            close(ends[0]);
            // Asks the kernel to kill the child when its parent goes. The parent may already have
            // gone before this call took effect, hence the comparison with the id taken before the
            // fork.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(0);
            serveModelRequests(ends[1]);
        }
        // With the child's end closed here, the child's death shows up as end of stream, so
        // receiveAnswer returns at once instead of waiting out the deadline.
        close(ends[1]);
        pid = child;
        fd = ends[0];
        return true;
    }

    // Stops the child (if any; `ended`: it closed its end, so it is ending
    // by itself) and tells how it ended.
    std::string stop(bool ended = false)
    {
        std::string how;
        if (fd >= 0)
            close(fd);
        fd = -1;
        if (pid > 0) {
            int status = 0;
            if (!ended)
                kill(pid, SIGKILL);
            // waitpid also clears away the zombie. The signal is told only for a child that ended
            // by itself, such as " (signal 11)" after a segmentation fault on Linux; after a kill
            // from here it would say nothing new.
            if (waitpid(pid, &status, 0) == pid && ended && WIFSIGNALED(status))
                how = " (signal " + std::to_string(WTERMSIG(status)) + ")";
        }
        // Lets the next start() launch a new child; `program` is kept, so the search is not
        // repeated.
        pid = -1;
        return how;
    }

    pid_t pid = -1;
    int fd = -1;
    std::string program;
    bool programFound = false;   // `program` was looked for (empty: none, fork)
};

// Guards `reader` and `readCount`. It is held for a whole read, so models are read one at a time,
// and modelReadCount and setModelReaderProgram wait for a read in progress.
std::mutex readerLock;
cReaderProcess reader;
uint64_t readCount = 0;
// The reader while it reads a model (for abandonModelRead); -1: none. It is
// reaped only after this is cleared, so its id is never another process's.
std::atomic<pid_t> readingPid{-1};

} // namespace

// The order of fields here is the format, and sceneFromBytes has to follow it step by step.
// Expects morphNormals to have as many entries as morphPositions, since one count is written for
// both.
std::string sceneToBytes(const cModelScene& s)
{
    cWriter w;
    w.pod(uint64_t(s.meshes.size()));
    for (const cModelMesh& m : s.meshes) {
        w.list(m.positions);
        w.list(m.normals);
        w.list(m.uvs);
        w.list(m.indices);
        w.pod(m.material);
        w.pod(m.corners);
        w.pod(uint64_t(m.bones.size()));
        for (const cModelBone& b : m.bones) {
            w.pod(b.node);
            w.pod(b.offset);
            w.list(b.vertices);
            w.list(b.weights);
        }
        w.pod(uint64_t(m.morphPositions.size()));
        for (size_t k = 0; k < m.morphPositions.size(); ++k) {
            w.list(m.morphPositions[k]);
            w.list(m.morphNormals[k]);
        }
        w.list(m.morphWeights);
    }
    w.pod(uint64_t(s.materials.size()));
    for (const cModelMaterial& m : s.materials) {
        w.pod(m.diffuse);
        w.text(m.texture);
        w.pod(m.picture);
    }
    w.pod(uint64_t(s.nodes.size()));
    for (const cModelNode& n : s.nodes) {
        w.text(n.name);
        w.pod(n.parent);
        w.pod(n.local);
        w.list(n.meshes);
    }
    w.pod(uint64_t(s.cameras.size()));
    for (const cModelCamera& c : s.cameras) {
        w.text(c.name);
        w.pod(c.node);
        w.pod(c.position);
        w.pod(c.lookAt);
        w.pod(c.up);
        w.pod(c.fovX);
        w.pod(c.aspect);
        w.pod(c.znear);
        w.pod(c.zfar);
    }
    w.pod(uint64_t(s.animations.size()));
    for (const cModelAnimation& a : s.animations) {
        w.text(a.name);
        w.pod(a.duration);
        w.pod(uint64_t(a.channels.size()));
        for (const cModelChannel& c : a.channels) {
            w.pod(c.node);
            w.list(c.positions);
            w.list(c.rotations);
            w.list(c.scales);
        }
        w.pod(uint64_t(a.morphs.size()));
        for (const cModelMorphChannel& c : a.morphs) {
            w.pod(c.mesh);
            w.list(c.times);
            w.list(c.weights);
        }
    }
    w.pod(uint64_t(s.pictures.size()));
    for (const cModelPicture& p : s.pictures)
        w.list(p.bytes);
    return w.out;
}

// Returns null for bytes that are cut short, too long or inconsistent. The sizes given to count()
// are the fewest bytes one item can take, so a false count cannot cause a huge resize: a mesh
// needs at least 8 * 4 + 4 + 4 = 40 bytes, so 100 bytes left allow 2 meshes at most.
std::unique_ptr<cModelScene> sceneFromBytes(const std::string& bytes)
{
    auto s = std::make_unique<cModelScene>();
    cReader r{bytes};
    uint64_t n = 0;
    if (r.count(n, 8 * 4 + 4 + 4))
        s->meshes.resize(size_t(n));
    for (cModelMesh& m : s->meshes) {
        if (!(r.list(m.positions) && r.list(m.normals) && r.list(m.uvs) && r.list(m.indices) && r.pod(m.material) &&
              r.pod(m.corners) && r.count(n, 4 + sizeof(cMatrix) + 16)))
            break;
        m.bones.resize(size_t(n));
        // No break is needed on failure: the remaining bones read nothing, and the next count()
        // fails as well. The breaks around it keep a resize from using an n that was not accepted.
        for (cModelBone& b : m.bones)
            r.pod(b.node) && r.pod(b.offset) && r.list(b.vertices) && r.list(b.weights);
        if (!r.count(n, 16))
            break;
        m.morphPositions.resize(size_t(n));
        m.morphNormals.resize(size_t(n));
        for (size_t k = 0; k < m.morphPositions.size(); ++k)
            r.list(m.morphPositions[k]) && r.list(m.morphNormals[k]);
        r.list(m.morphWeights);
    }
    if (r.count(n, sizeof(float) * 4 + 8 + 4))
        s->materials.resize(size_t(n));
    for (cModelMaterial& m : s->materials)
        r.pod(m.diffuse) && r.text(m.texture) && r.pod(m.picture);
    if (r.count(n, 8 + 4 + sizeof(cMatrix) + 8))
        s->nodes.resize(size_t(n));
    for (cModelNode& node : s->nodes)
        r.text(node.name) && r.pod(node.parent) && r.pod(node.local) && r.list(node.meshes);
    // A camera takes at least an empty name's 8-byte length, its 4-byte node and 13 four-byte
    // numbers, 64 bytes in all.
    if (r.count(n, 8 + 4 + 13 * 4))
        s->cameras.resize(size_t(n));
    for (cModelCamera& c : s->cameras)
        r.text(c.name) && r.pod(c.node) && r.pod(c.position) && r.pod(c.lookAt) && r.pod(c.up) && r.pod(c.fovX) &&
            r.pod(c.aspect) && r.pod(c.znear) && r.pod(c.zfar);
    if (r.count(n, 8 + 8 + 8))
        s->animations.resize(size_t(n));
    for (cModelAnimation& a : s->animations) {
        if (!(r.text(a.name) && r.pod(a.duration) && r.count(n, 4 + 3 * 8)))
            break;
        a.channels.resize(size_t(n));
        for (cModelChannel& c : a.channels)
            r.pod(c.node) && r.list(c.positions) && r.list(c.rotations) && r.list(c.scales);
        if (!r.count(n, 4 + 16))
            break;
        a.morphs.resize(size_t(n));
        for (cModelMorphChannel& c : a.morphs)
            r.pod(c.mesh) && r.list(c.times) && r.list(c.weights);
    }
    if (r.count(n, 8))
        s->pictures.resize(size_t(n));
    for (cModelPicture& p : s->pictures)
        r.list(p.bytes);
    // Bytes left over are refused too, as they mean that the two sides disagree about the format.
    // wellFormed comes last because it needs the scene complete.
    if (!r.ok || r.at != bytes.size() || !wellFormed(*s))
        return nullptr;
    return s;
}

// Returns null and sets *error on failure; `error` is written without a test, so it must not be
// null. The message is phrased to follow the model's name.
std::unique_ptr<cModelScene> readModel(const std::string& name, const cModelLimits& limits, std::string* error,
                                       double timeoutSeconds)
{
    std::lock_guard<std::mutex> lock(readerLock);
    if (name.size() > NAME_MAX_BYTES) {
        *error = "has a name that is too long";
        return nullptr;
    }
    // Counts attempts, including those that fail later, but not names refused for their length.
    ++readCount;
    // Never read in this process: a file that brings the reader down would
    // bring the player down with it.
    if (!reader.start()) {
        *error = "cannot be read: the model reader could not be started";
        return nullptr;
    }
    if (!sendRequest(reader.fd, name, limits)) {
        // The child was gone before this file (ended by someone else): once more with a new one.
        reader.stop();
        // Sending fails when a child kept from an earlier read has died since. One retry covers
        // that; a second failure is reported, so there is no endless restarting.
        if (!reader.start() || !sendRequest(reader.fd, name, limits)) {
            reader.stop();
            *error = "cannot be read: the model reader could not be started";
            return nullptr;
        }
    }
    // The clock starts once the request is handed over, and the one deadline covers both the
    // header and the bytes of the answer.
    auto deadline = cClock::now() + std::chrono::duration_cast<cClock::duration>(
                                        std::chrono::duration<double>(timeoutSeconds));
    bool late = false;
    cAnswer answer;
    std::string payload;
    // Set only while waiting, so abandonModelRead has no effect on an idle child. It is cleared
    // before any stop() below.
    readingPid = reader.pid;
    bool whole = receiveAnswer(reader.fd, deadline, &late, &answer, &payload);
    readingPid = -1;
    if (!whole) {
        // A late child is killed rather than kept: its answer could still arrive and would be
        // taken for the answer to the next request.
        if (late) {
            reader.stop();
            *error = "cannot be read: reading it took longer than " + std::to_string(int(timeoutSeconds)) +
                     " s and was given up";
        } else {
            *error = "cannot be read: it made the model reader stop" + reader.stop(true);
        }
        return nullptr;
    }
    // A refusal is an ordinary answer, so the child stays for the next model.
    if (!answer.made) {
        *error = payload;
        return nullptr;
    }
    std::unique_ptr<cModelScene> scene = sceneFromBytes(payload);
    if (!scene)
        *error = "cannot be read: the model reader's answer was garbled";
    return scene;
}

uint64_t modelReadCount()
{
    std::lock_guard<std::mutex> lock(readerLock);
    return readCount;
}

// Stops the current child, so the next read starts the new program. An empty name brings back the
// search for one, which ends in a fork if none is found.
void setModelReaderProgram(const std::string& program)
{
    std::lock_guard<std::mutex> lock(readerLock);
    reader.stop();
    reader.program = program;
    reader.programFound = !program.empty();
}

// Takes no lock, because readModel holds it for the whole read and this would wait for the very
// read it is meant to end. The kill closes the child's socket, so readModel wakes and reports that
// the reader stopped.
void abandonModelRead()
{
    pid_t reading = readingPid;
    if (reading > 0)
        kill(reading, SIGKILL);
}
