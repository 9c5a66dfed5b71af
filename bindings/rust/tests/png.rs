//! The PNG and its data URL, read back by a reader of their own: the
//! standard library has no PNG decoder to ask.

// 65 backslashes: a text whose picture has black pixels and others.
fn text() -> String {
    "\\".repeat(65)
}

fn be32(bytes: &[u8]) -> usize {
    u32::from_be_bytes([bytes[0], bytes[1], bytes[2], bytes[3]]) as usize
}

fn base64_decoded(text: &str) -> Vec<u8> {
    let value = |c: u8| match c {
        b'A'..=b'Z' => c - b'A',
        b'a'..=b'z' => c - b'a' + 26,
        b'0'..=b'9' => c - b'0' + 52,
        b'+' => 62,
        b'/' => 63,
        _ => panic!("{}", c),
    };
    let mut out = Vec::new();
    for group in text.as_bytes().chunks(4) {
        let digits: Vec<u8> = group
            .iter()
            .filter(|&&c| c != b'=')
            .map(|&c| value(c))
            .collect();
        let n = digits
            .iter()
            .enumerate()
            .fold(0u32, |n, (i, &d)| n | u32::from(d) << (18 - 6 * i));
        out.extend_from_slice(&n.to_be_bytes()[1..digits.len()]);
    }
    out
}

#[test]
fn png_holds_the_pixels() {
    for transparent in [false, true] {
        let picture = picturetext::decode(text())
            .unwrap()
            .with_transparency(transparent);
        let url = picture.to_data_url();
        let png = base64_decoded(url.strip_prefix("data:image/png;base64,").unwrap());
        assert_eq!(png, picture.to_png());
        assert_eq!(&png[..8], b"\x89PNG\r\n\x1a\n");
        let (channels, colour_type) = if transparent { (4, 6) } else { (3, 2) };
        assert_eq!(&png[12..16], b"IHDR");
        assert_eq!(
            (be32(&png[16..]), be32(&png[20..]), png[24], png[25]),
            (32, 32, 8, colour_type)
        );
        // IEND's CRC is the same in every PNG: a check on the CRC itself.
        assert_eq!(&png[png.len() - 12..], b"\0\0\0\0IEND\xae\x42\x60\x82");
        let idat = 8 + 25;
        assert_eq!(&png[idat + 4..idat + 8], b"IDAT");
        let zlib = &png[idat + 8..idat + 8 + be32(&png[idat..])];
        let rows = &zlib[7..zlib.len() - 4];
        assert_eq!(zlib[2], 1, "one final stored block");
        let pixels = if transparent {
            picture.rgba()
        } else {
            picture.rgb.clone()
        };
        for (y, row) in rows.chunks(1 + 32 * channels).enumerate() {
            assert_eq!(row[0], 0, "no filter");
            assert_eq!(
                &row[1..],
                &pixels[y * 32 * channels..(y + 1) * 32 * channels]
            );
        }
        let (mut a, mut b) = (1u32, 0u32);
        for &byte in rows {
            a = (a + u32::from(byte)) % 65521;
            b = (b + a) % 65521;
        }
        assert_eq!(be32(&zlib[zlib.len() - 4..]) as u32, b << 16 | a);
    }
}

#[test]
fn transparency_clears_black_only() {
    let picture = picturetext::decode(text()).unwrap();
    let opaque = picture.rgba();
    let clear = picture.clone().with_transparency(true).rgba();
    assert!(opaque.chunks(4).all(|p| p[3] == 255));
    let black = picture.rgb.chunks(3).filter(|p| p == &[0, 0, 0]).count();
    assert!(black > 0, "the fixture needs a black pixel");
    for (p, q) in opaque.chunks(4).zip(clear.chunks(4)) {
        assert_eq!(&p[..3], &q[..3]);
        assert_eq!(q[3], if p[..3] == [0, 0, 0] { 0 } else { 255 });
    }
}
