//! The conformance vectors every decoder passes (conformance/decode.jsonl):
//! the picture's SHA-256 and spelt-out pixels, or the fault, where and words.
//! The crate has no dependencies, so the test reads the vectors' JSON and
//! hashes with the little code below.

use std::collections::HashMap;

#[derive(Debug, Clone)]
enum Json {
    Text(String),
    Number(i64),
    List(Vec<Json>),
    Other(String),
}

/// One line's object: flat, its values strings, integers, booleans, null and
/// lists of lists of integers, as the generator writes them. `true`, `false`
/// and `null` come back as Other.
fn parse_object(line: &str) -> HashMap<String, Json> {
    let units: Vec<char> = line.chars().collect();
    let mut i = 0;
    let value = parse_value(&units, &mut i);
    list(&value)
        .chunks(2)
        .map(|pair| (text(&pair[0]).to_string(), pair[1].clone()))
        .collect()
}

fn list(value: &Json) -> &[Json] {
    match value {
        Json::List(items) => items,
        other => panic!("not a list: {:?}", other),
    }
}

fn text(value: &Json) -> &str {
    match value {
        Json::Text(s) => s,
        other => panic!("not a string: {:?}", other),
    }
}

fn number(value: &Json) -> usize {
    match value {
        Json::Number(n) => *n as usize,
        other => panic!("not a number: {:?}", other),
    }
}

fn skip_space(s: &[char], i: &mut usize) {
    while *i < s.len() && (s[*i] == ' ' || s[*i] == ':' || s[*i] == ',') {
        *i += 1;
    }
}

// An object comes back as a list of keys and values.
fn parse_value(s: &[char], i: &mut usize) -> Json {
    skip_space(s, i);
    match s[*i] {
        '{' | '[' => {
            let close = if s[*i] == '{' { '}' } else { ']' };
            *i += 1;
            let mut items = Vec::new();
            loop {
                skip_space(s, i);
                if s[*i] == close {
                    *i += 1;
                    return Json::List(items);
                }
                items.push(parse_value(s, i));
            }
        }
        '"' => {
            *i += 1;
            let mut units: Vec<u16> = Vec::new();
            while s[*i] != '"' {
                let c = s[*i];
                *i += 1;
                if c != '\\' {
                    let mut buffer = [0u16; 2];
                    units.extend_from_slice(c.encode_utf16(&mut buffer));
                    continue;
                }
                let e = s[*i];
                *i += 1;
                units.push(match e {
                    'n' => 10,
                    'r' => 13,
                    't' => 9,
                    'b' => 8,
                    'f' => 12,
                    'u' => {
                        let hex: String = s[*i..*i + 4].iter().collect();
                        *i += 4;
                        u16::from_str_radix(&hex, 16).unwrap()
                    }
                    other => other as u16,
                });
            }
            *i += 1;
            Json::Text(String::from_utf16(&units).unwrap())
        }
        c if c == '-' || c.is_ascii_digit() => {
            let start = *i;
            while *i < s.len() && (s[*i] == '-' || s[*i].is_ascii_digit()) {
                *i += 1;
            }
            Json::Number(s[start..*i].iter().collect::<String>().parse().unwrap())
        }
        _ => {
            let start = *i;
            while *i < s.len() && s[*i].is_ascii_alphabetic() {
                *i += 1;
            }
            Json::Other(s[start..*i].iter().collect())
        }
    }
}

fn sha256(data: &[u8]) -> String {
    const K: [u32; 64] = [
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2,
    ];
    let mut h: [u32; 8] = [
        0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab,
        0x5be0cd19,
    ];
    let mut message = data.to_vec();
    message.push(0x80);
    while message.len() % 64 != 56 {
        message.push(0);
    }
    message.extend_from_slice(&(data.len() as u64 * 8).to_be_bytes());
    for block in message.chunks(64) {
        let mut w = [0u32; 64];
        for t in 0..64 {
            w[t] = if t < 16 {
                u32::from_be_bytes([
                    block[4 * t],
                    block[4 * t + 1],
                    block[4 * t + 2],
                    block[4 * t + 3],
                ])
            } else {
                let s0 = w[t - 15].rotate_right(7) ^ w[t - 15].rotate_right(18) ^ (w[t - 15] >> 3);
                let s1 = w[t - 2].rotate_right(17) ^ w[t - 2].rotate_right(19) ^ (w[t - 2] >> 10);
                w[t - 16]
                    .wrapping_add(s0)
                    .wrapping_add(w[t - 7])
                    .wrapping_add(s1)
            };
        }
        let mut v = h;
        for t in 0..64 {
            let s1 = v[4].rotate_right(6) ^ v[4].rotate_right(11) ^ v[4].rotate_right(25);
            let choice = (v[4] & v[5]) ^ (!v[4] & v[6]);
            let t1 = v[7]
                .wrapping_add(s1)
                .wrapping_add(choice)
                .wrapping_add(K[t])
                .wrapping_add(w[t]);
            let s0 = v[0].rotate_right(2) ^ v[0].rotate_right(13) ^ v[0].rotate_right(22);
            let majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            let t2 = s0.wrapping_add(majority);
            v = [
                t1.wrapping_add(t2),
                v[0],
                v[1],
                v[2],
                v[3].wrapping_add(t1),
                v[4],
                v[5],
                v[6],
            ];
        }
        for (a, b) in h.iter_mut().zip(v) {
            *a = a.wrapping_add(b);
        }
    }
    h.iter().map(|x| format!("{:08x}", x)).collect()
}

#[test]
fn hash_of_abc() {
    // The standard's own value, so that a fault in the hash is not taken for
    // one in the decoder.
    assert_eq!(
        sha256(b"abc"),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
    );
}

#[test]
fn vectors() {
    let file = std::fs::read_to_string(concat!(
        env!("CARGO_MANIFEST_DIR"),
        "/../../conformance/decode.jsonl"
    ))
    .unwrap();
    let mut failures = Vec::new();
    for line in file.lines() {
        let row = parse_object(line);
        let field = |key: &str| text(&row[key]).to_string();
        let name = field("name");
        let form = match row.get("form").map(text) {
            Some("plain") => picturetext::Form::Plain,
            Some("safe") => picturetext::Form::Safe,
            _ => picturetext::Form::Auto,
        };
        match (
            picturetext::decode_form(field("input"), form),
            row.get("rgb_sha256"),
        ) {
            (Ok(picture), Some(sha)) => {
                if let Some(Json::Other(transparent)) = row.get("transparent") {
                    if picture.transparent != (transparent == "true") {
                        failures.push(format!("{}: transparent {}", name, picture.transparent));
                    }
                }
                if let Some(plain) = row.get("plain") {
                    let spelt = picturetext::decode_form(text(plain), picturetext::Form::Plain);
                    if spelt.map(|p| p.rgb) != Ok(picture.rgb.clone()) {
                        failures.push(format!("{}: not the plain text's picture", name));
                    }
                }
                if sha256(&picture.rgb) != text(sha) {
                    failures.push(format!("{}: SHA-256 differs", name));
                }
                for pixel in list(&row["pixels"]) {
                    let n: Vec<usize> = list(pixel).iter().map(number).collect();
                    let got = &picture.rgb[3 * n[0]..3 * n[0] + 3];
                    if got
                        .iter()
                        .map(|&c| usize::from(c))
                        .ne(n[1..].iter().copied())
                    {
                        failures.push(format!("{}: pixel {} is {:?}", name, n[0], got));
                    }
                }
            }
            (Err(error), None) => {
                let expected = (field("fault"), number(&row["where"]), field("message"));
                let got = (error.fault.name().to_string(), error.at, error.message);
                if got != expected {
                    failures.push(format!("{}: {:?}, not {:?}", name, got, expected));
                }
            }
            (got, _) => failures.push(format!("{}: {:?}", name, got.map(|_| "a picture"))),
        }
    }
    assert!(failures.is_empty(), "{:#?}", failures);
}
