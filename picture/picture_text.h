// The picture the program carries: 32 x 32 pixels compressed into 310
// characters of the base-96 code stream (see range_coder.h and
// picture_model.h for how they are read).
//
// Every character is a digit from 0x20 to 0x7F. DEL is written as the octal
// escape \177 (a hex escape would swallow a following hex digit), and the
// double quote and backslash are escaped, so this file stays printable ASCII.
#pragma once

#include <cstddef>

// clang-format off
inline constexpr char pictureText[] =
    "q](5f]Ec4rM7{aMVR/Y*&e2Z DvS<VmOzx@e~.F%|^uy9+ZYkN3Buw?\177fmGKk_"
    "wa[\\pVZ{FCNuRI%h8QvnMZ5rN<=0k#+09pLukn\17761$2P[eDSxIT0^%B/(M1\"Xq"
    ":5LiQ82pleI/'mVL]vf/CI.Z&7IcKDS,}>NR!~}wT?H.KhqNIDJCSL8;+|#R-h"
    "wH 0V;7,xe/h/w}j*Z!#Ht8$)t_/!kM|JowgU5NfJI(eq<GI~B5QIhXt<HqVP^"
    "fJ9~<4i S|A0?w!^6)>ORpzvQ/.;/c215{i.Gl_'?,QveV[G7PI|]6\177*!`\"Uo%";
// clang-format on

// The decoder reads exactly these characters, never the terminator.
inline constexpr size_t pictureTextLength = sizeof(pictureText) - 1;
static_assert(pictureTextLength == 310);
