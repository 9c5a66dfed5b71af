// Package picturetext decodes a picture text into its 32 x 32 picture.
//
// A text is one long number in base 96, one digit per character: 0x20 is
// digit 0, 0x7F (DEL) digit 95. A binary range decoder turns the digits into
// yes/no decisions, each under a probability p / 32768 that it is 0, and a
// candidate-colour model turns the decisions into pixels: for every pixel,
// in row-major order, it asks of each slot in turn (the pixel before, the
// pixel above, black, then every colour read so far) "is it this one?",
// each slot under its own adaptive probability. A pixel that rejects every
// slot escapes: its colour follows as 24 even decisions and becomes a new
// slot. docs/format.md gives every constant and its reason.
package picturetext

import "fmt"

const (
	base          = 96
	digitZero     = 0x20
	lastDigit     = digitZero + base - 1
	threshold     = base * base * base // range is widened below it
	initialRange  = 95 * threshold     // just below a window of four digits
	probBits      = 15
	probScale     = 1 << probBits
	evenProb      = probScale / 2
	primingLength = 4
	// Side is the picture's width and height.
	Side           = 32
	pixelCount     = Side * Side
	fixedSlots     = 3
	maxSlots       = 96
	colourBits     = 24
	adaptationBits = 4
)

// TextError is a text that is no picture: Fault names it as the C library
// does, Where is an offset, a length or a pixel as the fault says, and the
// message is the command line's.
type TextError struct {
	Fault   string
	Where   int
	Message string
}

func (e *TextError) Error() string { return e.Message }

func fault(name string, where int, format string, args ...interface{}) *TextError {
	return &TextError{name, where, fmt.Sprintf(format, args...)}
}

type decoder struct {
	text   string
	cursor int
	code   int32
	rng    int32
	short  bool
}

func (d *decoder) shiftIn() {
	var digit int32
	if d.cursor == len(d.text) {
		d.short = true
	} else {
		digit = int32(d.text[d.cursor]) - digitZero
		d.cursor++
	}
	// The remainder matters only for a malformed text: it keeps code
	// within four digits whatever the digits are.
	d.code = d.code%threshold*base + digit
}

func (d *decoder) bit(p int32) bool {
	split := (d.rng >> probBits) * p
	one := d.code >= split
	if one {
		d.code -= split
		d.rng -= split
	} else {
		d.rng = split
	}
	for d.rng < threshold {
		d.rng *= base
		d.shiftIn()
	}
	return one
}

// pixels decodes a text as it stands into colours 0xBBGGRR.
func pixels(text string) ([]int32, *TextError) {
	if len(text) == 0 {
		return nil, fault("empty_text", 0, "text is empty")
	}
	for i := 0; i < len(text); i++ {
		if text[i] < digitZero || text[i] > lastDigit {
			return nil, fault("bad_character", i,
				"text: character 0x%02X at offset %d is not a digit (0x20 to 0x7F)", text[i], i)
		}
	}
	d := decoder{text: text, rng: initialRange}
	for i := 0; i < primingLength; i++ {
		d.shiftIn()
	}
	picture := make([]int32, pixelCount)
	slots := make([]int32, fixedSlots, maxSlots)
	var prob [maxSlots]int32
	for k := range prob {
		prob[k] = evenProb
	}
	for i := 0; i < pixelCount && !d.short; i++ {
		slots[0], slots[1] = 0, 0
		if i > 0 {
			slots[0] = picture[i-1]
		}
		if i >= Side {
			slots[1] = picture[i-Side]
		}
		k := 0
		for ; k < len(slots); k++ {
			accepted := d.bit(prob[k])
			if accepted {
				prob[k] -= prob[k] >> adaptationBits
				break
			}
			prob[k] += (probScale - prob[k]) >> adaptationBits
		}
		if k == len(slots) {
			if len(slots) == maxSlots {
				if d.short {
					break
				}
				return nil, fault("too_many_slots", i,
					"text: pixel %d needs a colour slot beyond the %d there are", i, maxSlots)
			}
			var colour int32
			for b := 0; b < colourBits; b++ {
				colour *= 2
				if d.bit(evenProb) {
					colour++
				}
			}
			slots = append(slots, colour)
		}
		picture[i] = slots[k]
	}
	// Digits read as 0 past the end make the rest meaningless, so running
	// out is reported before anything it led to.
	if d.short {
		return nil, fault("too_short", len(text),
			"text: ends after %d characters, before the last pixel", len(text))
	}
	if left := len(text) - d.cursor; left > 0 {
		plural := "s"
		if left == 1 {
			plural = ""
		}
		return nil, fault("left_over", d.cursor,
			"text: %d character%s left over after the last pixel, from offset %d",
			left, plural, d.cursor)
	}
	return picture, nil
}
