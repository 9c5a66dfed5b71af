//! What text an input holds, by the rule every reader of texts applies: the
//! input less one line end (LF, or CRLF as Windows writes it) when that is a
//! text; else, when the input is C string literals with only white space
//! around and between them, as `picturetext encode --cxx` writes them, their
//! contents when those are a text. Otherwise the fault is that of the input
//! less its line end. The safe form is read by its looks, before either.

use crate::{pixels, safe, Form, TextError};

fn without_line_end(input: &[u8]) -> &[u8] {
    input
        .strip_suffix(b"\r\n")
        .or_else(|| input.strip_suffix(b"\n"))
        .unwrap_or(input)
}

fn is_space(c: u8) -> bool {
    matches!(c, b' ' | b'\t' | b'\n' | b'\r')
}

fn is_octal(c: u8) -> bool {
    (b'0'..=b'7').contains(&c)
}

/// One literal from its opening quote at `source[start]`: its contents
/// appended to `contents`, and the index past its closing quote.
fn literal_at(source: &[u8], start: usize, contents: &mut Vec<u8>) -> Option<usize> {
    const MAX_OCTAL_DIGITS: usize = 3;
    let mut i = start + 1;
    loop {
        let mut c = *source.get(i)?;
        match c {
            b'"' => return Some(i + 1),
            b'\n' => return None,
            b'\\' => {
                i += 1;
                c = *source.get(i)?;
                if is_octal(c) {
                    let mut value = 0u32;
                    let mut digits = 0;
                    while digits < MAX_OCTAL_DIGITS && source.get(i).map_or(false, |&d| is_octal(d))
                    {
                        value = value * 8 + u32::from(source[i] - b'0');
                        i += 1;
                        digits += 1;
                    }
                    i -= 1;
                    c = u8::try_from(value).ok()?;
                } else if !b"\"\\'?".contains(&c) {
                    return None;
                }
            }
            _ => {}
        }
        contents.push(c);
        i += 1;
    }
}

/// The contents of one or more literals with only white space around and
/// between them.
fn literal_contents(source: &[u8]) -> Option<Vec<u8>> {
    let mut contents = Vec::new();
    let mut found = false;
    let mut i = 0;
    loop {
        while i < source.len() && is_space(source[i]) {
            i += 1;
        }
        if i == source.len() {
            return found.then(|| contents);
        }
        if source[i] != b'"' {
            return None;
        }
        i = literal_at(source, i, &mut contents)?;
        found = true;
    }
}

fn safe_reading(safe: &[u8]) -> Result<(Vec<u32>, bool), TextError> {
    let (plain, clear) = safe::plain_of(safe)?;
    Ok((pixels(&plain)?, clear))
}

/// The colours of the text `input` holds and whether it declares black
/// clear. Told nothing, a text that looks safe is read as the safe form, for
/// the encoder writes no plain text that does.
pub(crate) fn read(input: &[u8], form: Form) -> Result<(Vec<u32>, bool), TextError> {
    let plain = without_line_end(input);
    let contents = literal_contents(input);
    if form == Form::Plain {
        return pixels(plain)
            .or_else(|fault| contents.and_then(|c| pixels(&c).ok()).ok_or(fault))
            .map(|colours| (colours, false));
    }
    if safe::looks_safe(plain) {
        return safe_reading(plain);
    }
    if form == Form::Auto {
        if let Ok(colours) = pixels(plain) {
            return Ok((colours, false));
        }
    }
    if let Some(contents) = contents.as_deref().filter(|c| safe::looks_safe(c)) {
        return safe_reading(contents);
    }
    if form == Form::Safe {
        return Err(safe::not_safe(plain));
    }
    read(input, Form::Plain)
}
