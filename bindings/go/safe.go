package picturetext

import (
	"math"
	"strings"
)

// The safe form spells a plain text's number N, with the declaration f (1:
// black pixels are clear), as V = 2N + f in m base-88 digits, m the least
// with 88^m >= 2 * 96^n, then two check characters. Its alphabet needs no
// escaping in markup, JSON, source literals or a single-quoted shell word.
// docs/format.md, "The safe form", is its authority.

// Form says how to read a text: by its looks, or as one form only.
type Form int

const (
	// FormAuto reads a text whose length is a safe length and whose
	// characters are all in the safe alphabet as safe, any other as plain.
	FormAuto Form = iota
	// FormPlain reads a plain text that happens to look safe.
	FormPlain
	// FormSafe refuses anything but the safe form.
	FormSafe
)

const (
	safeAlphabet = "!#$%()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~"
	safeBase     = 88
	// The largest prime below 88^2: the check's sum fits two digits, and no
	// change of one character nor swap of neighbours leaves it unmoved.
	checkModulus = 7741
	checkLength  = 2
)

// safeLength is the safe form's length for a plain text of n >= 1
// characters. The quotient is never within 1e-6 of a whole number for any n
// a text can have, so a float64 gives the exact ceiling.
func safeLength(n int) int {
	return int(math.Ceil((math.Log(2)+float64(n)*math.Log(base))/math.Log(safeBase))) + checkLength
}

// plainLength is the plain length a safe length stands for, 0 for none.
func plainLength(length int) int {
	if length <= checkLength {
		return 0
	}
	around := int(float64(length-checkLength) * math.Log(safeBase) / math.Log(base))
	for n := around - 1; n <= around+1; n++ {
		if n >= 1 && safeLength(n) == length {
			return n
		}
	}
	return 0
}

func looksSafe(text string) bool {
	if plainLength(len(text)) == 0 {
		return false
	}
	for i := 0; i < len(text); i++ {
		if strings.IndexByte(safeAlphabet, text[i]) < 0 {
			return false
		}
	}
	return true
}

// plainOf gives the plain text and the declaration a text that looks safe
// spells, or the safe form's own fault.
func plainOf(safe string) (string, bool, *TextError) {
	m := len(safe) - checkLength
	digits := make([]int, len(safe))
	for i := range safe {
		digits[i] = strings.IndexByte(safeAlphabet, safe[i])
	}
	sum := 0
	for i := 0; i < m; i++ {
		// Weights wrap before they reach the prime: 2 ... 7740, then 2 again.
		sum = (sum + (i%(checkModulus-2)+2)*digits[i]) % checkModulus
	}
	check := digits[m] + safeBase*digits[m+1]
	if check >= checkModulus || (sum+check)%checkModulus != 0 {
		return "", false, fault("bad_check", m,
			"safe text: the check at offset %d does not match: a character is wrong, missing or out of place", m)
	}
	// V mod 2 is its last digit's, 88 being even; N = V div 2.
	clear := digits[m-1]%2 == 1
	value := limbsOf(digits[:m])
	divideLimbs(value, 2, safeLimb)
	n := plainLength(len(safe))
	plain := make([]byte, n)
	beyond := false // a digit beyond the n there are
	for end := n; end > 0; end -= limbDigits {
		remainder := divideLimbs(value, plainLimb, safeLimb)
		for i := end - 1; i >= end-limbDigits; i, remainder = i-1, remainder/base {
			if i >= 0 {
				plain[i] = byte(remainder%base + digitZero)
			} else {
				beyond = beyond || remainder%base != 0
			}
		}
	}
	for _, limb := range value {
		beyond = beyond || limb != 0
	}
	if beyond {
		return "", false, fault("too_large", n,
			"safe text: spells a number beyond every text of %d characters", n)
	}
	return string(plain), clear, nil
}

// A long number is held in limbs of four digits, most significant first:
// 96^4 times 88^4 still fits 64 bits, and a quarter as many limbs as digits
// makes the conversion, quadratic, sixteen times quicker.
const (
	limbDigits = 4
	safeLimb   = safeBase * safeBase * safeBase * safeBase
	plainLimb  = base * base * base * base
)

// limbsOf gives base-88 digits as limbs of four; the first takes what is
// left over, so that the others are whole.
func limbsOf(digits []int) []int64 {
	var limbs []int64
	group := len(digits) % limbDigits
	if group == 0 {
		group = limbDigits
	}
	for i := 0; i < len(digits); group = limbDigits {
		var limb int64
		for end := i + group; i < end; i++ {
			limb = limb*safeBase + int64(digits[i])
		}
		limbs = append(limbs, limb)
	}
	return limbs
}

// divideLimbs divides a number held in limbs of limbBase by d in place and
// gives the remainder.
func divideLimbs(limbs []int64, d, limbBase int64) int64 {
	var remainder int64
	for i, limb := range limbs {
		value := remainder*limbBase + limb
		limbs[i] = value / d
		remainder = value % d
	}
	return remainder
}

// notSafe says why a text told to be safe is not: its first character
// outside the alphabet, else its length.
func notSafe(text string) *TextError {
	for i := 0; i < len(text); i++ {
		if strings.IndexByte(safeAlphabet, text[i]) < 0 {
			return fault("not_safe", i, "safe text: character 0x%02X at offset %d is not in the safe form", text[i], i)
		}
	}
	return fault("not_safe", len(text), "safe text: no safe text has %d characters", len(text))
}

// safeColours decodes a text that looks safe; a fault of the plain text it
// spells has its place in that plain text.
func safeColours(safe string) ([]int32, bool, error) {
	plain, clear, err := plainOf(safe)
	if err != nil {
		return nil, false, err
	}
	colours, plainErr := pixels(plain)
	if plainErr != nil {
		return nil, false, plainErr
	}
	return colours, clear, nil
}
