// The window procedure, the message pump and the default input answers.
#include <SDL2/SDL.h>

#include "platform/settings.h"
#include "fixture.h"

namespace {

using cRecordingWindow = cRecording<fWindow>;

// One message sent straight to the window procedure. The calls list holds only for an active
// window and is swapped for an empty one in the inactive pass, while result must be the same in
// both.
struct cProcedureCase {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    std::vector<std::string> calls;   // operations reached while active
    intptr_t result;
};

class WindowProcedure : public PlatformTest {};

TEST_F(WindowProcedure, MessagesReachTheirOperationsOnlyWhileActive)
{
    cRecordingWindow window;
    ASSERT_EQ(window.create("procedure", 10, 20, 320, 200, WINDOW_KEEP_POSITION), 0);
    // Creation sent WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW and WM_PAINT:
    // none of them reached the object, which was not attached yet.
    EXPECT_TRUE(window.calls.empty());

    // The cursor is put somewhere other than the 1,1 that WM_MOUSEMOVE carries below. The expected
    // "mouse 300 200" therefore shows that the position comes from the cursor and not from lParam.
    setCursorPos(300, 200);
    // Key messages keep only the low byte of wParam: 0x10041 gives 0x41, which is 65. WM_SIZE
    // words are unsigned, so 65535 stays 65535 and does not become -1. A button message first
    // reports the mouse position and then the button, so a handler for the press already sees the
    // current place.
    const std::vector<cProcedureCase> cases = {
        {WM_SIZE, 0, makeLParam(800, 600), {"resize 800 600"}, 0},
        {WM_SIZE, 0, makeLParam(65535, 0), {"resize 65535 0"}, 0},
        {WM_PAINT, 0, 0, {"paint"}, 0},
        {WM_ERASEBKGND, 0, 0, {}, 1},
        {WM_KEYDOWN, 0x10041, 0, {"key 65 down"}, 0},
        {WM_SYSKEYDOWN, 'B', 0, {"key 66 down"}, 0},
        {WM_KEYUP, 'A', 0, {"key 65 up"}, 0},
        {WM_SYSKEYUP, VK_ESCAPE, 0, {"key 27 up"}, 0},
        {WM_SYSCOMMAND, SC_SCREENSAVE, 0, {}, 0},
        {WM_SYSCOMMAND, SC_MONITORPOWER, 0, {}, 0},
        {WM_MOUSEMOVE, 0, makeLParam(1, 1), {"mouse 300 200"}, 0},
        {WM_LBUTTONDOWN, 0, 0, {"mouse 300 200", "buttonDown 0"}, 0},
        {WM_MBUTTONDOWN, 0, 0, {"mouse 300 200", "buttonDown 1"}, 0},
        {WM_RBUTTONDOWN, 0, 0, {"mouse 300 200", "buttonDown 2"}, 0},
        {WM_LBUTTONUP, 0, 0, {"mouse 300 200", "buttonUp 0"}, 0},
        {WM_MBUTTONUP, 0, 0, {"mouse 300 200", "buttonUp 1"}, 0},
        {WM_RBUTTONUP, 0, 0, {"mouse 300 200", "buttonUp 2"}, 0},
        {WM_DESTROY, 0, 0, {}, 0},
        {WM_USER, 0, 0, {}, 0},
    };
    // The same window serves both passes. WM_DESTROY sent by hand is just another message here: it
    // does not take the window down, and the cases after it still have a valid handle.
    for (bool active : {true, false}) {
        window.active = active;
        for (const cProcedureCase& c : cases) {
            SCOPED_TRACE("message " + std::to_string(c.message) + (active ? " active" : " inactive"));
            window.calls.clear();
            // sendMessage calls the procedure directly and returns its answer, so the recorded
            // calls can be compared at once, without a pump.
            intptr_t result = sendMessage(window.hwnd, c.message, c.wParam, c.lParam);
            EXPECT_EQ(window.calls, active ? c.calls : std::vector<std::string>{});
            EXPECT_EQ(result, c.result);
        }
    }
    // The loop ends with the inactive pass. The flag has to be set again, or the WM_CLOSE below
    // would not reach close.
    window.active = true;

    // WM_MOVE carries the client origin as signed 16-bit words.
    sendMessage(window.hwnd, WM_MOVE, 0, makeLParam(-5, -300));
    // makeLParam keeps 16 bits of each value, so -5 travels as 0xFFFB. Read back without its sign
    // it would become 65531.
    EXPECT_EQ(window.x, -5);
    EXPECT_EQ(window.y, -300);

    // WM_CLOSE reaches close; the default handling then takes the window
    // down itself, without a quit message.
    window.calls.clear();
    sendMessage(window.hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(window.calls, std::vector<std::string>{"close"});
    EXPECT_FALSE(isWindow(window.hwnd));
    EXPECT_EQ(drainQuits(), 0);
}

TEST_F(WindowProcedure, NothingReachesAnObjectWhileItsWindowIsDestroyed)
{
    cRecordingWindow window;
    ASSERT_EQ(window.create("dying", 0, 0, 64, 64, WINDOW_NO_QUIT), 0);
    // The handle is copied first, so that the dead window can still be asked about after the
    // object has let go of it.
    cWindowHandle handle = window.hwnd;
    window.calls.clear();
    window.destroyWindow();
    EXPECT_TRUE(window.calls.empty());
    EXPECT_FALSE(isWindow(handle));
    // A message to a handle whose window is gone is answered with 0 and finds no object to call.
    EXPECT_EQ(sendMessage(handle, WM_SIZE, 0, makeLParam(1, 1)), 0);
    EXPECT_TRUE(window.calls.empty());
    // destroyWindow marks the object closed and inactive by itself; the empty call list above
    // shows that it does so without going through close.
    EXPECT_TRUE(window.closed);
    EXPECT_FALSE(window.active);

    // An inactive object hears nothing of a WM_CLOSE either.
    cRecordingWindow other;
    ASSERT_EQ(other.create("dying", 0, 0, 64, 64, 0), 0);
    other.active = false;
    other.calls.clear();
    sendMessage(other.hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(other.calls.empty());
    // The active flag only decides whether the object is told. The default handling destroys the
    // window either way.
    EXPECT_FALSE(isWindow(other.hwnd));
}

class MessagePump : public PlatformTest {};

TEST_F(MessagePump, DispatchesEverythingQueuedAndReportsTheQuitAmongThem)
{
    cRecordingWindow window;
    ASSERT_EQ(window.create("pump", 0, 0, 64, 64, 0), 0);
    // Anything creation left in the queue is dropped here, so the pump below sees just what the
    // test posts.
    flushMessages();
    window.calls.clear();

    postMessage(window.hwnd, WM_KEYDOWN, 'A', 0);
    postMessage(window.hwnd, WM_PAINT, 0, 0);
    // The quit sits in the middle of the queue on purpose. The pump must not stop at it: the
    // key-up and the size behind it are still dispatched, and only then does the pump return
    // false.
    postQuitMessage(0);
    postMessage(window.hwnd, WM_KEYUP, 'A', 0);
    postMessage(window.hwnd, WM_SIZE, 0, makeLParam(10, 20));

    EXPECT_FALSE(pumpMessages());
    EXPECT_EQ(window.calls, (std::vector<std::string>{"key 65 down", "paint", "key 65 up", "resize 10 20"}));
    window.calls.clear();
    // The quit was used up by the first pump, so an empty queue reports true again.
    EXPECT_TRUE(pumpMessages());
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(MessagePump, TranslatesSdlEventsIntoMessages)
{
    cRecordingWindow window;
    ASSERT_EQ(window.create("events", 100, 100, 200, 100, WINDOW_KEEP_POSITION), 0);
    flushMessages();
    window.calls.clear();
    // SDL events name their window by number, and the pump has to find the window handle from it.
    uint32_t id = SDL_GetWindowID(sdlWindow(window.hwnd));

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.scancode = SDL_SCANCODE_Q;
    // The SDL symbol is the lower-case letter, 113, but the message must carry the virtual key
    // code 81, which is the upper-case 'Q'.
    e.key.keysym.sym = SDLK_q;
    SDL_PushEvent(&e);
    // SDL_PushEvent copies the event into its queue, so the same variable can be altered and
    // pushed again.
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);

    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.windowID = id;
    // SDL counts the right button as 3, while buttonDown expects 2 for it.
    b.button.button = SDL_BUTTON_RIGHT;
    b.button.x = 20;
    b.button.y = 10;
    SDL_PushEvent(&b);

    // The number pad gives digits with Num Lock on, navigation keys without.
    SDL_Event pad{};
    pad.type = SDL_KEYDOWN;
    pad.key.windowID = id;
    pad.key.keysym.scancode = SDL_SCANCODE_KP_7;
    pad.key.keysym.sym = SDLK_KP_7;
    // The same key gives two codes: 103 (number pad 7) with Num Lock on, and 36 (Home) with it
    // off. The modifier stored in the event decides, not the symbol.
    pad.key.keysym.mod = KMOD_NUM;
    SDL_PushEvent(&pad);
    pad.key.keysym.mod = KMOD_NONE;
    SDL_PushEvent(&pad);

    SDL_Event c{};
    c.type = SDL_WINDOWEVENT;
    c.window.windowID = id;
    c.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&c);

    EXPECT_TRUE(pumpMessages());
    // SDL gives the position inside the client area, but mouse takes screen coordinates. With a
    // client origin of 104,130, the event at 20,10 must arrive as 124,140.
    int cx = window.x + 20, cy = window.y + 10;
    std::string where = "mouse " + std::to_string(cx) + " " + std::to_string(cy);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"key 81 down", "key 81 up", where, "buttonDown 2", "key 103 down", "key 36 down", "close"}));
}

class Escape : public PlatformTest {};

TEST_F(Escape, ClosesOnKeyDownAndTheSameUpFindsNothingToClose)
{
    fGLApp app;
    fWindowSettings settings;
    settings.width = 64;
    settings.height = 48;
    // The two forms of create report success differently: the one taking settings returns 1, the
    // one taking a title and a rectangle returns 0.
    ASSERT_EQ(app.create(settings), 1);
    flushMessages();

    // Both messages are queued before the pump runs. The key-down closes the window, so the key-up
    // is left with a handle that no longer has one.
    postMessage(app.hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    postMessage(app.hwnd, WM_KEYUP, VK_ESCAPE, 0);
    EXPECT_FALSE(pumpMessages());   // the quit posted by the close came in the same pump
    EXPECT_TRUE(app.closed);
    EXPECT_EQ(app.hwnd, nullptr);
    EXPECT_EQ(app.hglrc, nullptr);
    EXPECT_TRUE(pumpMessages());    // one quit only

    // Calling key directly bypasses the dead handle, so the object itself has to cope with being
    // closed already: no second quit and no message box.
    app.key(VK_ESCAPE, true);
    app.key(VK_ESCAPE, false);
    EXPECT_EQ(drainQuits(), 0);
    EXPECT_TRUE(shownBoxes().empty());
}

TEST_F(Escape, AltF4ClosesThroughTheDefaultHandling)
{
    fGLApp app;
    ASSERT_EQ(app.create("altf4", 0, 0, 64, 48, 0), 0);
    flushMessages();
    postMessage(app.hwnd, WM_SYSKEYDOWN, VK_MENU, 0);
    postMessage(app.hwnd, WM_SYSKEYDOWN, VK_F4, 0);
    EXPECT_FALSE(pumpMessages());
    EXPECT_TRUE(app.closed);
    // The keyboard state follows the key messages as they are pumped and outlives the window.
    // Without this release Alt would remain held for whatever runs next; it goes to no window
    // because the app's is gone.
    postMessage(nullptr, WM_SYSKEYUP, VK_MENU, 0);
    pumpMessages();
}

TEST(Mouse, FractionsAreClampedAtAndBeyondEveryEdge)
{
    // No window is created: mouse works from x, y, width and height alone.
    fGLApp app;
    EXPECT_EQ(app.mouseX, 0.0f);
    EXPECT_EQ(app.mouseY, 0.0f);
    app.x = 100;
    app.y = 50;
    app.width = 200;
    app.height = 100;
    // Each axis is the distance from the client origin divided by the size, then clamped to 0..1.
    // For 150,75 that is (150-100)/200 = 0.25 and (75-50)/100 = 0.25. The axes are clamped
    // separately, so 99,75 gives 0 and 0.25.
    struct {
        int sx, sy;
        float mx, my;
    } cases[] = {
        {100, 50, 0, 0},    {300, 150, 1, 1},  {200, 100, 0.5f, 0.5f}, {99, 49, 0, 0},
        {-5000, -5000, 0, 0}, {301, 151, 1, 1}, {5000, 5000, 1, 1},    {150, 49, 0.25f, 0},
        {150, 151, 0.25f, 1}, {99, 75, 0, 0.25f}, {301, 75, 1, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sx) + "," + std::to_string(c.sy));
        app.mouse(c.sx, c.sy);
        EXPECT_EQ(app.mouseX, c.mx);
        EXPECT_EQ(app.mouseY, c.my);
    }
    // A minimised window has no client: the fractions are 0, never a NaN.
    app.width = 0;
    app.height = 0;
    app.mouse(400, 400);
    EXPECT_EQ(app.mouseX, 0.0f);
    EXPECT_EQ(app.mouseY, 0.0f);
}

TEST(Buttons, SetThePlaybackSpeed)
{
    // The steps depend on their order, because with vhs on the speed carries over from one to the
    // next. Left down sets 100, middle down leaves it at 100, a release sets 1, right down sets
    // -100, and middle down leaves that alone too.
    struct {
        bool vhs;
        const char* action;   // d0 = down left, u1 = up middle, ...
        float speed;
    } steps[] = {
        {true, "d0", 100},   {true, "d1", 100}, {true, "u1", 1},    {true, "d2", -100}, {true, "d1", -100},
        {true, "u0", 1},     {false, "d0", 1},  {false, "d2", 1},   {false, "d1", 1},
    };
    // vhs is a global shared with other code, so its value is kept here and put back after the
    // loop.
    bool saved = vhs;
    fGLApp app;
    EXPECT_EQ(app.speed, 1.0f);
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.vhs ? "vhs " : "no vhs ") + s.action);
        vhs = s.vhs;
        app.speed = s.vhs ? app.speed : 7.0f;   // without vhs a press forces 1 from anything
        int button = s.action[1] - '0';
        if (s.action[0] == 'd')
            app.buttonDown(button);
        else
            app.buttonUp(button);
        EXPECT_EQ(app.speed, s.speed);
    }
    vhs = saved;
}

TEST(CharacterTranslation, GivesWhatAKeyYieldsUnderTheKeyboardState)
{
    enum { NONE = 0, SHIFT = 1, CAPS = 2, CTRL = 4, ALT = 8 };
    // Shift and Caps Lock cancel out for a letter, while Caps Lock leaves digits alone. Ctrl turns
    // a letter into its control code: 'C' is 67, less 64 is 3. Alt alone changes nothing, but Ctrl
    // and Alt together give no character.
    struct {
        uint32_t vk;
        int modifiers;
        int expected;   // 0: no character
    } cases[] = {
        {'A', NONE, 'a'},   {'A', SHIFT, 'A'}, {'A', CAPS, 'A'},  {'A', SHIFT | CAPS, 'a'}, {'Z', NONE, 'z'},
        {'C', CTRL, 3},     {'1', NONE, '1'},  {'1', SHIFT, '!'}, {'0', SHIFT, ')'},        {'9', CAPS, '9'},
        {VK_NUMPAD0, NONE, '0'},      {VK_NUMPAD9, SHIFT, '9'}, {VK_MULTIPLY, NONE, '*'}, {VK_DECIMAL, NONE, '.'},
        {VK_SPACE, NONE, ' '},        {VK_RETURN, NONE, '\r'},  {VK_ESCAPE, NONE, 27},    {VK_OEM_1, SHIFT, ':'},
        {VK_OEM_MINUS, NONE, '-'},    {VK_F1, NONE, 0},         {VK_SHIFT, SHIFT, 0},     {VK_LEFT, NONE, 0},
        {'A', CTRL | ALT, 0},         {'A', ALT, 'a'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("vk " + std::to_string(c.vk) + " modifiers " + std::to_string(c.modifiers));
        // One byte for each virtual key. A held key has KEY_DOWN set, a lock key that is on has
        // KEY_TOGGLED.
        uint8_t state[256] = {};
        if (c.modifiers & SHIFT)
            state[VK_SHIFT] = KEY_DOWN;
        if (c.modifiers & CAPS)
            state[VK_CAPITAL] = KEY_TOGGLED;
        if (c.modifiers & CTRL)
            state[VK_CONTROL] = KEY_DOWN;
        if (c.modifiers & ALT)
            state[VK_MENU] = KEY_DOWN;
        state[c.vk] |= KEY_DOWN;
        uint16_t out = 0;
        int n = toAscii(c.vk, 0, state, &out, 0);
        EXPECT_EQ(n, c.expected ? 1 : 0);
        // With no character the return value is 0, and what out holds is not checked.
        if (c.expected) {
            EXPECT_EQ(out, c.expected);
        }
    }
}

class KeyboardState : public PlatformTest {};

TEST_F(KeyboardState, FollowsTheKeyMessagesAsTheyAreTaken)
{
    cRecordingWindow window;
    ASSERT_EQ(window.create("keys", 0, 0, 32, 32, 0), 0);
    flushMessages();
    // The keyboard state is shared beyond this test. It is saved, cleared so that earlier keys
    // cannot affect the result, and restored at the end.
    uint8_t saved[256];
    getKeyboardState(saved);
    uint8_t clean[256] = {};
    setKeyboardState(clean);

    postMessage(window.hwnd, WM_KEYDOWN, VK_SHIFT, 0);
    postMessage(window.hwnd, WM_KEYDOWN, VK_CAPITAL, 0);
    postMessage(window.hwnd, WM_KEYUP, VK_CAPITAL, 0);
    pumpMessages();
    uint8_t state[256];
    getKeyboardState(state);
    EXPECT_EQ(state[VK_SHIFT] & KEY_DOWN, KEY_DOWN);
    // The whole byte is compared: after a press and a release of Caps Lock the toggle bit must be
    // set and the down bit cleared.
    EXPECT_EQ(state[VK_CAPITAL], KEY_TOGGLED);
    uint16_t out = 0;
    ASSERT_EQ(toAscii('Q', 0, state, &out, 0), 1);
    EXPECT_EQ(out, 'q');   // Shift and Caps Lock cancel out

    postMessage(window.hwnd, WM_KEYUP, VK_SHIFT, 0);
    pumpMessages();
    getKeyboardState(state);
    // Shift is not a lock key here, so one press and release must leave no toggle bit behind.
    EXPECT_EQ(state[VK_SHIFT], 0);
    setKeyboardState(saved);
}

} // namespace
