// The key codes the play flow understands, as the shells hand them over, and the lone
// modifiers that ask for nothing. Constants and one pure function; any thread.
#pragma once


namespace brivelo {

// Key codes. The numbers equal wxWidgets' WXK_* codes (wx/defs.h, 3.2) so that the shell hands
// key codes through unchanged; the shell static_asserts that they match.
inline constexpr int KEY_BACK = 8;            // WXK_BACK
inline constexpr int KEY_RETURN = 13;         // WXK_RETURN
inline constexpr int KEY_ESCAPE = 27;         // WXK_ESCAPE
inline constexpr int KEY_SPACE = 32;          // WXK_SPACE
inline constexpr int KEY_SHIFT = 306;         // WXK_SHIFT
inline constexpr int KEY_ALT = 307;           // WXK_ALT (also AltGr, see the shell)
inline constexpr int KEY_CONTROL = 308;       // WXK_CONTROL
inline constexpr int KEY_CAPITAL = 311;       // WXK_CAPITAL (Caps Lock)
inline constexpr int KEY_END = 312;           // WXK_END
inline constexpr int KEY_HOME = 313;          // WXK_HOME
inline constexpr int KEY_LEFT = 314;          // WXK_LEFT
inline constexpr int KEY_UP = 315;            // WXK_UP
inline constexpr int KEY_RIGHT = 316;         // WXK_RIGHT
inline constexpr int KEY_DOWN = 317;          // WXK_DOWN
inline constexpr int KEY_NUMPAD0 = 324;       // WXK_NUMPAD0
inline constexpr int KEY_F1 = 340;            // WXK_F1
inline constexpr int KEY_F2 = 341;            // WXK_F2
inline constexpr int KEY_F5 = 344;            // WXK_F5
inline constexpr int KEY_F6 = 345;            // WXK_F6
inline constexpr int KEY_F7 = 346;            // WXK_F7
inline constexpr int KEY_F8 = 347;            // WXK_F8
inline constexpr int KEY_F9 = 348;            // WXK_F9
inline constexpr int KEY_F10 = 349;           // WXK_F10
inline constexpr int KEY_NUMLOCK = 364;       // WXK_NUMLOCK
inline constexpr int KEY_SCROLL = 365;        // WXK_SCROLL (Scroll Lock)
inline constexpr int KEY_PAGEUP = 366;        // WXK_PAGEUP
inline constexpr int KEY_PAGEDOWN = 367;      // WXK_PAGEDOWN
inline constexpr int KEY_NUMPAD_ENTER = 370;  // WXK_NUMPAD_ENTER
inline constexpr int KEY_NUMPAD_INSERT = 384; // WXK_NUMPAD_INSERT (keypad 0 with NumLock off)
inline constexpr int KEY_WINDOWS_LEFT = 393;  // WXK_WINDOWS_LEFT (Super)
inline constexpr int KEY_WINDOWS_RIGHT = 394; // WXK_WINDOWS_RIGHT
// Letters arrive as their upper-case character whatever Shift says; the main 0 as '0'.
inline constexpr int KEY_0 = '0';
inline constexpr int KEY_C = 'C';
inline constexpr int KEY_H = 'H';
inline constexpr int KEY_I = 'I';
inline constexpr int KEY_M = 'M';
inline constexpr int KEY_P = 'P';
inline constexpr int KEY_U = 'U';

// Shift, Ctrl, Alt, AltGr, Super and the lock keys: pressed alone they ask for nothing (the Alt
// of Alt+Tab, a Shift touched by accident), so they never end the round summary.
bool is_lone_modifier(int key_code);

}  // namespace brivelo
