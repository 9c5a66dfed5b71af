//! Decodes a picture text into its 32 x 32 picture.
//!
//! A text is one long number in base 96, one digit per character: 0x20 is
//! digit 0, 0x7F (DEL) digit 95. A binary range decoder turns the digits into
//! yes/no decisions, each under a probability p / 32768 that it is 0, and a
//! candidate-colour model turns the decisions into pixels: for every pixel,
//! in row-major order, it asks of each slot in turn (the pixel before, the
//! pixel above, black, then every colour read so far) "is it this one?",
//! each slot under its own adaptive probability. A pixel that rejects every
//! slot escapes: its colour follows as 24 even decisions and becomes a new
//! slot. docs/format.md gives every constant and its reason.

mod png;
mod read;
mod safe;

use std::fmt;

const BASE: i32 = 96;
const DIGIT_ZERO: u8 = 0x20;
const LAST_DIGIT: u8 = DIGIT_ZERO + (BASE - 1) as u8;
// Range is widened by a digit as soon as it falls below 96^3; it starts at
// 95 * 96^3, just below a window of four digits.
const THRESHOLD: i32 = BASE * BASE * BASE;
const INITIAL_RANGE: i32 = 95 * THRESHOLD;
const PROBABILITY_BITS: i32 = 15;
const PROBABILITY_SCALE: i32 = 1 << PROBABILITY_BITS;
const EVEN_PROBABILITY: i32 = PROBABILITY_SCALE / 2;
const PRIMING_LENGTH: usize = 4;
/// The picture's width and height.
pub const SIDE: usize = 32;
const PIXEL_COUNT: usize = SIDE * SIDE;
const FIXED_SLOTS: usize = 3;
const MAX_SLOTS: usize = 96;
const COLOUR_BITS: usize = 24;
const ADAPTATION_SHIFT: i32 = 4;

/// What is wrong with a text that is no picture, named as the C library
/// names it.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Fault {
    EmptyText,
    BadCharacter,
    TooShort,
    LeftOver,
    TooManySlots,
    BadCheck,
    NotSafe,
    TooLarge,
}

impl Fault {
    pub fn name(self) -> &'static str {
        match self {
            Fault::EmptyText => "empty_text",
            Fault::BadCharacter => "bad_character",
            Fault::TooShort => "too_short",
            Fault::LeftOver => "left_over",
            Fault::TooManySlots => "too_many_slots",
            Fault::BadCheck => "bad_check",
            Fault::NotSafe => "not_safe",
            Fault::TooLarge => "too_large",
        }
    }
}

/// A text that is no picture: the fault, where it arose (an offset, a length
/// or a pixel, as the fault says) and the command line's words for it.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct TextError {
    pub fault: Fault,
    pub at: usize,
    pub message: String,
}

impl fmt::Display for TextError {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str(&self.message)
    }
}

impl std::error::Error for TextError {}

fn fault(fault: Fault, at: usize, message: String) -> TextError {
    TextError { fault, at, message }
}

struct Decoder<'a> {
    text: &'a [u8],
    cursor: usize,
    code: i32,
    range: i32,
    short: bool,
}

impl Decoder<'_> {
    fn shift_in(&mut self) {
        let digit = match self.text.get(self.cursor) {
            Some(&c) => {
                self.cursor += 1;
                i32::from(c - DIGIT_ZERO)
            }
            None => {
                self.short = true;
                0
            }
        };
        // The remainder matters only for a malformed text: it keeps code
        // within four digits whatever the digits are.
        self.code = self.code % THRESHOLD * BASE + digit;
    }

    fn bit(&mut self, p: i32) -> bool {
        let split = (self.range >> PROBABILITY_BITS) * p;
        let one = self.code >= split;
        if one {
            self.code -= split;
            self.range -= split;
        } else {
            self.range = split;
        }
        while self.range < THRESHOLD {
            self.range *= BASE;
            self.shift_in();
        }
        one
    }
}

/// The colours 0xBBGGRR of a text as it stands.
fn pixels(text: &[u8]) -> Result<Vec<u32>, TextError> {
    if text.is_empty() {
        return Err(fault(Fault::EmptyText, 0, "text is empty".into()));
    }
    if let Some(i) = text
        .iter()
        .position(|&c| !(DIGIT_ZERO..=LAST_DIGIT).contains(&c))
    {
        let message = format!(
            "text: character 0x{:02X} at offset {} is not a digit (0x20 to 0x7F)",
            text[i], i
        );
        return Err(fault(Fault::BadCharacter, i, message));
    }
    let mut d = Decoder {
        text,
        cursor: 0,
        code: 0,
        range: INITIAL_RANGE,
        short: false,
    };
    for _ in 0..PRIMING_LENGTH {
        d.shift_in();
    }
    let mut picture = vec![0u32; PIXEL_COUNT];
    let mut slots = vec![0u32; FIXED_SLOTS];
    let mut probability = [EVEN_PROBABILITY; MAX_SLOTS];
    let mut i = 0;
    // Digits read as 0 past the end make the rest meaningless, so running
    // out is reported before anything it led to.
    while i < PIXEL_COUNT && !d.short {
        slots[0] = if i > 0 { picture[i - 1] } else { 0 };
        slots[1] = if i >= SIDE { picture[i - SIDE] } else { 0 };
        let mut k = 0;
        while k < slots.len() {
            let p = probability[k];
            let accepted = d.bit(p);
            probability[k] = if accepted {
                p - (p >> ADAPTATION_SHIFT)
            } else {
                p + ((PROBABILITY_SCALE - p) >> ADAPTATION_SHIFT)
            };
            if accepted {
                break;
            }
            k += 1;
        }
        if k == slots.len() {
            if slots.len() == MAX_SLOTS {
                if d.short {
                    break;
                }
                let message = format!(
                    "text: pixel {} needs a colour slot beyond the {} there are",
                    i, MAX_SLOTS
                );
                return Err(fault(Fault::TooManySlots, i, message));
            }
            let mut colour = 0;
            for _ in 0..COLOUR_BITS {
                colour = 2 * colour + u32::from(d.bit(EVEN_PROBABILITY));
            }
            slots.push(colour);
        }
        picture[i] = slots[k];
        i += 1;
    }
    if d.short {
        let message = format!(
            "text: ends after {} characters, before the last pixel",
            text.len()
        );
        return Err(fault(Fault::TooShort, text.len(), message));
    }
    let left = text.len() - d.cursor;
    if left > 0 {
        let message = format!(
            "text: {} character{} left over after the last pixel, from offset {}",
            left,
            if left == 1 { "" } else { "s" },
            d.cursor
        );
        return Err(fault(Fault::LeftOver, d.cursor, message));
    }
    Ok(picture)
}

/// How to read a text: by its looks, or as one form only.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Form {
    /// The safe form when the text's length is a safe length and its
    /// characters are all in the safe alphabet, else plain.
    Auto,
    /// Plain, for a plain text that happens to look safe.
    Plain,
    /// The safe form only.
    Safe,
}

/// A decoded text: 32 x 32 pixels, row-major, R G B bytes each, and whether
/// its black pixels are declared clear.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Picture {
    pub rgb: Vec<u8>,
    pub transparent: bool,
}

/// Reads the text an input holds, by the rule every front end applies (a
/// file's line end and C string literals will do; the safe form by its
/// looks), into its picture, transparent as a safe text declares.
pub fn decode(input: impl AsRef<[u8]>) -> Result<Picture, TextError> {
    decode_form(input, Form::Auto)
}

/// `decode` told which form the text is in.
pub fn decode_form(input: impl AsRef<[u8]>, form: Form) -> Result<Picture, TextError> {
    let (colours, transparent) = read::read(input.as_ref(), form)?;
    let rgb = colours
        .iter()
        .flat_map(|&c| [c as u8, (c >> 8) as u8, (c >> 16) as u8])
        .collect();
    Ok(Picture { rgb, transparent })
}

impl Picture {
    /// The same picture with its black pixels declared clear or not, as a
    /// declaration beside a plain text says.
    pub fn with_transparency(self, transparent: bool) -> Picture {
        Picture {
            transparent,
            ..self
        }
    }

    /// Four bytes a pixel: alpha 0 for a black pixel of a transparent
    /// picture, else 255.
    pub fn rgba(&self) -> Vec<u8> {
        self.rgb
            .chunks(3)
            .flat_map(|p| {
                let clear = self.transparent && p == [0, 0, 0];
                [p[0], p[1], p[2], if clear { 0 } else { 255 }]
            })
            .collect()
    }

    /// The picture as a PNG file: RGBA when transparent, else RGB.
    pub fn to_png(&self) -> Vec<u8> {
        if self.transparent {
            png::png(&self.rgba(), 4)
        } else {
            png::png(&self.rgb, 3)
        }
    }

    /// The picture as a PNG data URL.
    pub fn to_data_url(&self) -> String {
        format!("data:image/png;base64,{}", png::base64(&self.to_png()))
    }
}
