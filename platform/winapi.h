// winapi.h - the windowing, input and GL-context services the window classes
// are written against, implemented on SDL2.
//
// The model is the classic desktop one: a window class names a window
// procedure; a window is created from a class with a style and an outer
// rectangle; everything that happens to it arrives as a message, either sent
// at once through the procedure (creation, destruction, sendMessage) or
// queued and delivered by peekMessage + dispatchMessage. SDL events are
// translated into messages when the queue runs empty; postMessage and
// postQuitMessage put messages into the same queue, so a pump that drains the
// queue sees them in order. The quit message has no window and reaches no
// procedure.
//
// Call order: registerWindowClass, createWindow (sends WM_CREATE, WM_SIZE and
// WM_MOVE while the window is still being made), showWindow; then per frame
// peekMessage/dispatchMessage until it runs dry; destroyWindow (sends
// WM_DESTROY). For GL: getDC, choosePixelFormat, setPixelFormat,
// describePixelFormat, glCreateContext, glMakeCurrent, swapBuffers, and the
// reverse at the end.
//
// Promises: handles are never reused, so a stale handle is simply refused
// (isWindow false, calls fail). Nothing waits for a person; with no display
// the video layer falls back to SDL's offscreen driver, which renders with
// real GL through Mesa.
//
// Seams for tests: setDesktopSize (the desktop that centring sees),
// setDisplayChangeHook (the answer of a display-mode change), setCursorPos,
// setKeyboardState, postMessage with any message, and sdlWindow to reach the
// SDL window behind a handle or device context (for make-current variants
// that take a draw and a read drawable).
//
// Everything runs on one thread.
#pragma once
#include <cstdint>

struct SDL_Window;

struct cNativeWindowTag;
typedef cNativeWindowTag* cWindowHandle;   // null: no window
typedef cNativeWindowTag* cDeviceContext;  // one per window (own DC), the window's handle; null: none
typedef void* cGLContext;                  // null: none

typedef intptr_t (*cWindowProc)(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct cPoint {
    int32_t x, y;
};

struct cRect {
    int32_t left, top, right, bottom;
};

// Messages.
enum : uint32_t {
    WM_NULL = 0,
    WM_CREATE = 1,
    WM_DESTROY = 2,
    WM_MOVE = 3,            // lParam: client origin, low word x, high word y (signed 16-bit)
    WM_SIZE = 4,            // lParam: client size, low word width, high word height
    WM_PAINT = 5,
    WM_CLOSE = 6,
    WM_QUIT = 7,            // wParam: exit code; no window
    WM_ERASEBKGND = 8,
    WM_SHOWWINDOW = 9,
    WM_KEYDOWN = 16,        // wParam: virtual key
    WM_KEYUP = 17,
    WM_SYSKEYDOWN = 18,     // a key with Alt held
    WM_SYSKEYUP = 19,
    WM_SYSCOMMAND = 24,     // wParam: SC_ command
    WM_MOUSEMOVE = 32,      // lParam: client position (the window classes read the cursor instead)
    WM_LBUTTONDOWN = 33,
    WM_LBUTTONUP = 34,
    WM_RBUTTONDOWN = 35,
    WM_RBUTTONUP = 36,
    WM_MBUTTONDOWN = 37,
    WM_MBUTTONUP = 38,
    WM_USER = 1024,
};

// System commands (WM_SYSCOMMAND wParam).
enum : uintptr_t {
    SC_CLOSE = 1,
    SC_SCREENSAVE = 2,
    SC_MONITORPOWER = 3,
};

// Window styles.
enum : uint32_t {
    WS_OVERLAPPED = 0,
    WS_MAXIMIZEBOX = 1u << 0,
    WS_MINIMIZEBOX = 1u << 1,
    WS_THICKFRAME = 1u << 2,      // resizable frame
    WS_SYSMENU = 1u << 3,
    WS_BORDER = 1u << 4,
    WS_DLGFRAME = 1u << 5,
    WS_CAPTION = WS_BORDER | WS_DLGFRAME,
    WS_POPUP = 1u << 6,
    WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
};

// Extended window styles.
enum : uint32_t {
    WS_EX_TOPMOST = 1u << 0,
    WS_EX_TOOLWINDOW = 1u << 1,
};

// Class styles (kept for the record; every window has its own GL drawable).
enum : uint32_t {
    CS_VREDRAW = 1u << 0,
    CS_HREDRAW = 1u << 1,
    CS_OWNDC = 1u << 2,
};

// showWindow commands.
enum : int {
    SW_HIDE = 0,
    SW_SHOW = 5,
};

// setWindowPos: insert-after values and flags.
#define HWND_TOP ((cWindowHandle)0)
#define HWND_TOPMOST ((cWindowHandle)(intptr_t)-1)
#define HWND_NOTOPMOST ((cWindowHandle)(intptr_t)-2)
enum : uint32_t {
    SWP_NOSIZE = 1u << 0,
    SWP_NOMOVE = 1u << 1,
    SWP_FRAMECHANGED = 1u << 2,
};

// Virtual keys. Letters and digits are their upper-case ASCII codes.
enum : uint32_t {
    VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04,
    VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
    VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
    VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
    VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60, VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
    VK_F1 = 0x70, VK_F4 = 0x73, VK_F12 = 0x7B,
    VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4, VK_RMENU = 0xA5,
    VK_OEM_1 = 0xBA,       // ;:
    VK_OEM_PLUS = 0xBB,    // =+
    VK_OEM_COMMA = 0xBC,   // ,<
    VK_OEM_MINUS = 0xBD,   // -_
    VK_OEM_PERIOD = 0xBE,  // .>
    VK_OEM_2 = 0xBF,       // /?
    VK_OEM_3 = 0xC0,       // `~
    VK_OEM_4 = 0xDB,       // [{
    VK_OEM_5 = 0xDC,       // \|
    VK_OEM_6 = 0xDD,       // ]}
    VK_OEM_7 = 0xDE,       // '"
};

// Keyboard state bytes: bit 7 = down, bit 0 = toggled (Caps Lock, Num Lock).
enum : uint8_t {
    KEY_DOWN = 0x80,
    KEY_TOGGLED = 0x01,
};

// Display modes.
struct cDisplayMode {
    uint32_t size;          // record size, 148
    uint32_t fields;        // DM_ bits saying which fields count
    uint32_t bitsPerPel;
    uint32_t pelsWidth;
    uint32_t pelsHeight;
    uint32_t displayFrequency;
};
enum : uint32_t {
    DM_BITSPERPEL = 0x00040000,
    DM_PELSWIDTH = 0x00080000,
    DM_PELSHEIGHT = 0x00100000,
    DM_DISPLAYFREQUENCY = 0x00400000,
};
enum : uint32_t {
    CDS_FULLSCREEN = 0x04,
};
enum : int {
    DISP_CHANGE_SUCCESSFUL = 0,
    DISP_CHANGE_FAILED = -1,
    DISP_CHANGE_BADMODE = -2,
};

// Pixel format request and description.
struct cPixelFormat {
    uint16_t size;          // 40
    uint16_t version;       // 1
    uint32_t flags;         // PFD_ bits
    uint8_t pixelType;      // PFD_TYPE_RGBA
    uint8_t colorBits;      // red + green + blue (alpha not counted)
    uint8_t redBits, greenBits, blueBits, alphaBits;
    uint8_t accumBits;
    uint8_t depthBits;
    uint8_t stencilBits;
    uint8_t auxBuffers;
    uint8_t layerType;      // PFD_MAIN_PLANE
};
enum : uint32_t {
    PFD_DOUBLEBUFFER = 0x01,
    PFD_DRAW_TO_WINDOW = 0x04,
    PFD_SUPPORT_OPENGL = 0x20,
};
enum : uint8_t {
    PFD_TYPE_RGBA = 0,
    PFD_MAIN_PLANE = 0,
};

struct cWindowClass {
    const char* name;
    uint32_t style;         // CS_ bits
    cWindowProc procedure;
};

struct cMessage {
    cWindowHandle window;   // null for the quit message and thread messages
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t time;          // tick count when queued
    cPoint point;           // cursor screen position when queued
};

// Packing helpers for lParam.
inline intptr_t makeLParam(int low, int high)
{
    return intptr_t(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
inline int loWord(intptr_t value) { return int(uint16_t(uint32_t(value))); }
inline int hiWord(intptr_t value) { return int(uint16_t(uint32_t(value) >> 16)); }
inline int signedLoWord(intptr_t value) { return int(int16_t(uint16_t(uint32_t(value)))); }
inline int signedHiWord(intptr_t value) { return int(int16_t(uint16_t(uint32_t(value) >> 16))); }

// Video. Initialised on first use; false when no video driver at all works.
bool initVideo();

// Window classes. registerWindowClass fails when the name is taken.
bool registerWindowClass(const cWindowClass& windowClass);
bool isWindowClassRegistered(const char* name);

// Windows. x, y, width, height give the outer rectangle (adjustWindowRect).
cWindowHandle createWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                           int x, int y, int width, int height);
bool destroyWindow(cWindowHandle window);
bool isWindow(cWindowHandle window);
void setWindowUserData(cWindowHandle window, void* data);
void setWindowTitle(cWindowHandle window, const char* title);
void* getWindowUserData(cWindowHandle window);
uint32_t getWindowStyle(cWindowHandle window);
uint32_t getWindowExStyle(cWindowHandle window);
bool adjustWindowRect(cRect* rect, uint32_t style, uint32_t exStyle);
bool getWindowRect(cWindowHandle window, cRect* rect);   // outer, screen coordinates
bool getClientRect(cWindowHandle window, cRect* rect);   // 0, 0, width, height
bool clientToScreen(cWindowHandle window, cPoint* point);
bool setWindowPos(cWindowHandle window, cWindowHandle insertAfter, int x, int y, int width, int height, uint32_t flags);
bool showWindow(cWindowHandle window, int command);
bool setForegroundWindow(cWindowHandle window);
bool setFocus(cWindowHandle window);
bool updateWindow(cWindowHandle window);                 // sends WM_PAINT
SDL_Window* sdlWindow(cWindowHandle window);

// The desktop rectangle. setDesktopSize(w, h) makes it 0, 0, w, h;
// setDesktopSize(0, 0) returns to the real display.
bool getDesktopRect(cRect* rect);
void setDesktopSize(int width, int height);

// Display modes. A mode change needs the window that is to fill the screen;
// a null mode restores the desktop mode. The hook, when set, answers in place
// of the display (and sees restores as a null mode).
int changeDisplaySettings(cWindowHandle window, const cDisplayMode* mode, uint32_t flags);
typedef int (*cDisplayChangeHook)(const cDisplayMode* mode, uint32_t flags);
void setDisplayChangeHook(cDisplayChangeHook hook);
// Why the last mode change failed, in words (SDL's reason where it gave
// one); empty when the hook answered or nothing failed yet.
const char* displayChangeError();

// Messages.
intptr_t defaultWindowProc(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t sendMessage(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool postMessage(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void postQuitMessage(int exitCode);
bool peekMessage(cMessage* message);     // takes the next message; false when none is left
void translateMessage(const cMessage* message);
intptr_t dispatchMessage(const cMessage* message);
void flushMessages();                    // drops every queued message and pending SDL event

// Cursor and keyboard.
bool getCursorPos(cPoint* point);
void setCursorPos(int x, int y);          // the position getCursorPos reports until the mouse moves
int showCursor(bool show);               // display counter; the cursor shows while it is >= 0
void getKeyboardState(uint8_t state[256]);
void setKeyboardState(const uint8_t state[256]);
// The character a virtual key gives under a keyboard state: returns 1 and
// stores it, or 0 for keys that give none. US layout for symbols.
int toAscii(uint32_t virtualKey, uint32_t scanCode, const uint8_t state[256], uint16_t* out, uint32_t flags);

// GL drawable and context.
cDeviceContext getDC(cWindowHandle window);
bool releaseDC(cWindowHandle window, cDeviceContext dc);
int choosePixelFormat(cDeviceContext dc, const cPixelFormat* request);        // 0: none
bool setPixelFormat(cDeviceContext dc, int format, const cPixelFormat* request);
int describePixelFormat(cDeviceContext dc, int format, cPixelFormat* out);    // after the context exists: what was obtained
cGLContext glCreateContext(cDeviceContext dc);
bool glMakeCurrent(cDeviceContext dc, cGLContext context);                   // null context: none current
bool glDeleteContext(cGLContext context);
bool swapBuffers(cDeviceContext dc);
