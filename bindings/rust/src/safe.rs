//! The safe form spells a plain text's number N, with the declaration f (1:
//! black pixels are clear), as V = 2N + f in m base-88 digits, m the least
//! with 88^m >= 2 * 96^n, then two check characters. Its alphabet needs no
//! escaping in markup, JSON, source literals or a single-quoted shell word.
//! docs/format.md, "The safe form", is its authority.

use crate::{fault, Fault, TextError, BASE, DIGIT_ZERO};

const ALPHABET: &[u8] =
    b"!#$%()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";
const SAFE_BASE: u32 = 88;
// The largest prime below 88^2: the check's sum fits two digits, and no
// change of one character nor swap of neighbours leaves it unmoved.
const CHECK_MODULUS: usize = 7741;
const CHECK_LENGTH: usize = 2;

fn digit(c: u8) -> Option<usize> {
    ALPHABET.iter().position(|&a| a == c)
}

/// The safe form's length for a plain text of n >= 1 characters. The
/// quotient is never within 1e-6 of a whole number for any n a text can
/// have, so an f64 gives the exact ceiling.
fn safe_length(n: usize) -> usize {
    let digits = (2f64.ln() + n as f64 * f64::from(BASE).ln()) / f64::from(SAFE_BASE).ln();
    digits.ceil() as usize + CHECK_LENGTH
}

/// The plain length a safe length stands for.
fn plain_length(length: usize) -> Option<usize> {
    let data = length.checked_sub(CHECK_LENGTH).filter(|&m| m > 0)?;
    let around = (data as f64 * f64::from(SAFE_BASE).ln() / f64::from(BASE).ln()) as usize;
    (around.saturating_sub(1).max(1)..=around + 1).find(|&n| safe_length(n) == length)
}

pub(crate) fn looks_safe(text: &[u8]) -> bool {
    plain_length(text.len()).is_some() && text.iter().all(|&c| digit(c).is_some())
}

// A long number is held in limbs of four digits, most significant first:
// 96^4 times 88^4 still fits 64 bits, and a quarter as many limbs as digits
// makes the conversion, quadratic, sixteen times quicker.
const LIMB_DIGITS: usize = 4;
const SAFE_LIMB: u64 = (SAFE_BASE as u64).pow(4);
const PLAIN_LIMB: u64 = (BASE as u64).pow(4);

/// Base-88 digits as limbs of four; the first takes what is left over, so
/// that the others are whole.
fn limbs_of(digits: &[usize]) -> Vec<u64> {
    let first = match digits.len() % LIMB_DIGITS {
        0 => LIMB_DIGITS,
        rest => rest,
    };
    let (head, tail) = digits.split_at(first);
    std::iter::once(head)
        .chain(tail.chunks(LIMB_DIGITS))
        .map(|group| {
            group
                .iter()
                .fold(0, |limb, &d| limb * u64::from(SAFE_BASE) + d as u64)
        })
        .collect()
}

/// Divides a number held in limbs of `limb_base` by `d` in place and gives
/// the remainder.
fn divide(limbs: &mut [u64], d: u64, limb_base: u64) -> u64 {
    let mut remainder = 0;
    for limb in limbs.iter_mut() {
        let value = remainder * limb_base + *limb;
        *limb = value / d;
        remainder = value % d;
    }
    remainder
}

/// The plain text and the declaration a text that looks safe spells, or the
/// safe form's own fault.
pub(crate) fn plain_of(safe: &[u8]) -> Result<(Vec<u8>, bool), TextError> {
    let m = safe.len() - CHECK_LENGTH;
    let digits: Vec<usize> = safe.iter().map(|&c| digit(c).unwrap_or(0)).collect();
    // Weights wrap before they reach the prime: 2 ... 7740, then 2 again.
    let sum = digits[..m].iter().enumerate().fold(0, |sum, (i, &d)| {
        (sum + (i % (CHECK_MODULUS - 2) + 2) * d) % CHECK_MODULUS
    });
    let check = digits[m] + SAFE_BASE as usize * digits[m + 1];
    if check >= CHECK_MODULUS || (sum + check) % CHECK_MODULUS != 0 {
        let message = format!(
            "safe text: the check at offset {} does not match: a character is wrong, missing or out of place",
            m
        );
        return Err(fault(Fault::BadCheck, m, message));
    }
    // V mod 2 is its last digit's, 88 being even; N = V div 2.
    let clear = digits[m - 1] % 2 == 1;
    let mut value = limbs_of(&digits[..m]);
    divide(&mut value, 2, SAFE_LIMB);
    let n = plain_length(safe.len()).unwrap_or(0);
    let mut plain = vec![0u8; n];
    // A digit beyond the n there are.
    let mut beyond = false;
    for end in (1..=n).rev().step_by(LIMB_DIGITS) {
        let mut remainder = divide(&mut value, PLAIN_LIMB, SAFE_LIMB);
        for i in (end as isize - LIMB_DIGITS as isize..end as isize).rev() {
            let digit = (remainder % BASE as u64) as u8;
            remainder /= BASE as u64;
            match usize::try_from(i) {
                Ok(i) => plain[i] = digit + DIGIT_ZERO,
                Err(_) => beyond |= digit != 0,
            }
        }
    }
    if beyond || value.iter().any(|&limb| limb != 0) {
        let message = format!(
            "safe text: spells a number beyond every text of {} characters",
            n
        );
        return Err(fault(Fault::TooLarge, n, message));
    }
    Ok((plain, clear))
}

/// Why a text told to be safe is not: its first character outside the
/// alphabet, else its length.
pub(crate) fn not_safe(text: &[u8]) -> TextError {
    match text.iter().position(|&c| digit(c).is_none()) {
        Some(i) => {
            let message = format!(
                "safe text: character 0x{:02X} at offset {} is not in the safe form",
                text[i], i
            );
            fault(Fault::NotSafe, i, message)
        }
        None => {
            let message = format!("safe text: no safe text has {} characters", text.len());
            fault(Fault::NotSafe, text.len(), message)
        }
    }
}
