//! What text an input holds, by the rule every reader of texts applies: the
//! input less one line end (LF, or CRLF as Windows writes it) when that is a
//! text; else, when the input is C string literals with only white space
//! around and between them, as `picturetext encode --cxx` writes them, their
//! contents when those are a text. Otherwise the fault is that of the input
//! less its line end.

use crate::TextError;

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

/// What `read` makes of the text `input` holds.
pub(crate) fn text_of<T>(
    input: &[u8],
    read: impl Fn(&[u8]) -> Result<T, TextError>,
) -> Result<T, TextError> {
    read(without_line_end(input)).or_else(|fault| {
        literal_contents(input)
            .and_then(|contents| read(&contents).ok())
            .ok_or(fault)
    })
}
