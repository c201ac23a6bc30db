// The keyboard: virtual keys of SDL keys, the keyboard state, and the
// characters keys give (US layout).
#include "platform/winapi_state.h"

#include <cstring>

using namespace winapi;

namespace winapi {

// Virtual key of an SDL key: letters by the layout's key code, everything
// else by the key's position.
uint32_t virtualKeyOf(const SDL_Keysym& key)
{
    // Where the layout puts a letter decides: on a French keyboard the key in the US Q position
    // gives 'A'. SDLK_c becomes 'A' + 2, which is 'C'.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z)
        return 'A' + uint32_t(key.sym - SDLK_a);
    SDL_Scancode s = key.scancode;
    // Reached when the key gives no Latin letter, as on a Cyrillic layout; the US letter at that
    // position is used then.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return 'A' + uint32_t(s - SDL_SCANCODE_A);
    // SDL orders the digit row 1 to 9 and then 0, so 0 does not fit this formula and sits in the
    // table below.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return '1' + uint32_t(s - SDL_SCANCODE_1);
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return VK_F1 + uint32_t(s - SDL_SCANCODE_F1);
    if ((s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_0) || s == SDL_SCANCODE_KP_PERIOD) {
        // Digits with Num Lock on; the navigation keys printed on them with it off.
        static const uint32_t digits[] = {VK_NUMPAD0 + 1, VK_NUMPAD0 + 2, VK_NUMPAD0 + 3, VK_NUMPAD0 + 4,
                                          VK_NUMPAD0 + 5, VK_NUMPAD0 + 6, VK_NUMPAD0 + 7, VK_NUMPAD0 + 8,
                                          VK_NUMPAD9,     VK_NUMPAD0,     VK_DECIMAL};
        static const uint32_t navigation[] = {VK_END,  VK_DOWN, VK_NEXT,  VK_LEFT,  VK_CLEAR, VK_RIGHT,
                                              VK_HOME, VK_UP,   VK_PRIOR, VK_INSERT, VK_DELETE};
        // Both arrays follow SDL's keypad order: KP_1 is index 0, KP_9 is 8, KP_0 is 9, and the
        // period takes 10.
        size_t i = s == SDL_SCANCODE_KP_PERIOD ? 10 : size_t(s - SDL_SCANCODE_KP_1);
        // Num Lock comes from the event's own modifiers, not from keyState, which may lag behind
        // while messages wait in the queue.
        return (key.mod & KMOD_NUM) ? digits[i] : navigation[i];
    }
    // Left and right Ctrl, Shift and Alt share one general code each, and keypad Enter shares
    // VK_RETURN, so messages do not tell them apart.
    static const struct {
        SDL_Scancode scancode;
        uint32_t vk;
    } table[] = {
        {SDL_SCANCODE_0, '0'}, {SDL_SCANCODE_RETURN, VK_RETURN}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
        {SDL_SCANCODE_BACKSPACE, VK_BACK}, {SDL_SCANCODE_TAB, VK_TAB}, {SDL_SCANCODE_SPACE, VK_SPACE},
        {SDL_SCANCODE_MINUS, VK_OEM_MINUS}, {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
        {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4}, {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
        {SDL_SCANCODE_BACKSLASH, VK_OEM_5}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
        {SDL_SCANCODE_APOSTROPHE, VK_OEM_7}, {SDL_SCANCODE_GRAVE, VK_OEM_3},
        {SDL_SCANCODE_COMMA, VK_OEM_COMMA}, {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
        {SDL_SCANCODE_SLASH, VK_OEM_2}, {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
        {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
        {SDL_SCANCODE_PAUSE, VK_PAUSE}, {SDL_SCANCODE_INSERT, VK_INSERT}, {SDL_SCANCODE_HOME, VK_HOME},
        {SDL_SCANCODE_PAGEUP, VK_PRIOR}, {SDL_SCANCODE_DELETE, VK_DELETE}, {SDL_SCANCODE_END, VK_END},
        {SDL_SCANCODE_PAGEDOWN, VK_NEXT}, {SDL_SCANCODE_RIGHT, VK_RIGHT}, {SDL_SCANCODE_LEFT, VK_LEFT},
        {SDL_SCANCODE_DOWN, VK_DOWN}, {SDL_SCANCODE_UP, VK_UP}, {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
        {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE}, {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
        {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT}, {SDL_SCANCODE_KP_PLUS, VK_ADD},
        {SDL_SCANCODE_KP_ENTER, VK_RETURN}, {SDL_SCANCODE_LCTRL, VK_CONTROL},
        {SDL_SCANCODE_RCTRL, VK_CONTROL}, {SDL_SCANCODE_LSHIFT, VK_SHIFT}, {SDL_SCANCODE_RSHIFT, VK_SHIFT},
        {SDL_SCANCODE_LALT, VK_MENU}, {SDL_SCANCODE_RALT, VK_MENU},
    };
    for (const auto& entry : table)
        if (entry.scancode == s)
            return entry.vk;
    // 0 means the key has no virtual key; translateSdlEvent then drops the event.
    return 0;
}

} // namespace winapi

void getKeyboardState(uint8_t state[256])
{
    // The parameter hides the global state, hence the qualified name. The size must come from the
    // global array, because the parameter is just a pointer and its sizeof would be the pointer's.
    // The caller's buffer needs room for all 256 bytes.
    std::memcpy(state, winapi::state.keyState, sizeof winapi::state.keyState);
}

void setKeyboardState(const uint8_t state[256])
{
    // Replaces every entry, toggles included; key messages taken later change it from there.
    std::memcpy(winapi::state.keyState, state, sizeof winapi::state.keyState);
}

int toAscii(uint32_t virtualKey, uint32_t, const uint8_t state[256], uint16_t* out, uint32_t)
{
    // Works on the array passed in, not on the live state. Callers may have set the general code
    // or the left or right one, so the modifiers below test all three.
    auto down = [&](uint32_t vk) { return (state[vk] & KEY_DOWN) != 0; };
    bool shift = down(VK_SHIFT) || down(VK_LSHIFT) || down(VK_RSHIFT);
    bool control = down(VK_CONTROL) || down(VK_LCONTROL) || down(VK_RCONTROL);
    bool alt = down(VK_MENU) || down(VK_LMENU) || down(VK_RMENU);
    // Caps Lock counts by its toggle bit; whether the key is held does not matter.
    bool caps = (state[VK_CAPITAL] & KEY_TOGGLED) != 0;
    uint32_t vk = virtualKey & 0xFF;
    if (control && alt)
        return 0;   // no third-level characters on this layout
    int c = 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Shift and Caps Lock cancel each other out: either alone gives a capital, both together a
        // small letter.
        c = (shift != caps) ? int(vk) : int(vk - 'A' + 'a');
        // Control overrides the case and gives codes 1 to 26, so Ctrl+C is 3.
        if (control)
            c = int(vk - 'A' + 1);
    } else if (vk >= '0' && vk <= '9') {
        if (control)
            return 0;
        // Indexed by the digit, starting with 0: Shift+2 picks '@'.
        static const char shifted[] = ")!@#$%^&*(";
        c = shift ? shifted[vk - '0'] : int(vk);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        // Keypad digits ignore Shift and Control.
        c = int('0' + vk - VK_NUMPAD0);
    } else {
        // A 0 in the control column means that the key gives no character with Control held.
        static const struct {
            uint32_t vk;
            char plain, shifted, control;
        } table[] = {
            {VK_SPACE, ' ', ' ', ' '}, {VK_RETURN, '\r', '\r', '\n'}, {VK_BACK, 8, 8, 0x7F},
            {VK_TAB, '\t', '\t', 0}, {VK_ESCAPE, 27, 27, 27},
            {VK_MULTIPLY, '*', '*', 0}, {VK_ADD, '+', '+', 0}, {VK_SUBTRACT, '-', '-', 0},
            {VK_DECIMAL, '.', '.', 0}, {VK_DIVIDE, '/', '/', 0},
            {VK_OEM_1, ';', ':', 0}, {VK_OEM_PLUS, '=', '+', 0}, {VK_OEM_COMMA, ',', '<', 0},
            {VK_OEM_MINUS, '-', '_', 0}, {VK_OEM_PERIOD, '.', '>', 0}, {VK_OEM_2, '/', '?', 0},
            {VK_OEM_3, '`', '~', 0}, {VK_OEM_4, '[', '{', 27}, {VK_OEM_5, '\\', '|', 28},
            {VK_OEM_6, ']', '}', 29}, {VK_OEM_7, '\'', '"', 0},
        };
        for (const auto& entry : table)
            if (entry.vk == vk) {
                // Control outranks Shift: Ctrl+Shift+[ gives 27, not '{'.
                c = control ? entry.control : (shift ? entry.shifted : entry.plain);
                break;
            }
    }
    // Covers keys missing from the table as well as combinations without a character; out is left
    // untouched.
    if (c == 0)
        return 0;
    // A null out still gets the answer whether there is a character.
    if (out)
        *out = uint16_t(c);
    return 1;
}
