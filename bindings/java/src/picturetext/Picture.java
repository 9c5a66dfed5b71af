package picturetext;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.Base64;
import java.util.zip.CRC32;
import java.util.zip.DeflaterOutputStream;

/**
 * A decoded text: 32 x 32 pixels, row-major, and whether its black pixels are
 * declared clear.
 */
public final class Picture {
    public static final int SIDE = Decoder.SIDE;
    private final int[] colours;
    private final boolean transparent;

    private Picture(int[] colours, boolean transparent) {
        this.colours = colours;
        this.transparent = transparent;
    }

    /**
     * Reads the text an input holds, by the rule every front end applies (a
     * file's line end and C string literals will do; the safe form by its
     * looks), into its picture, transparent as a safe text declares.
     * Offsets in a fault count the input's bytes in UTF-8, as the command
     * line counts a file's.
     */
    public static Picture decode(String input) throws TextException {
        return decode(input, Form.AUTO);
    }

    /** decode told which form the text is in. */
    public static Picture decode(String input, Form form) throws TextException {
        return decode(input.getBytes(StandardCharsets.UTF_8), form);
    }

    public static Picture decode(byte[] input, Form form) throws TextException {
        TextReader.Reading reading = TextReader.read(input, form);
        return new Picture(reading.colours, reading.clear);
    }

    /** The same picture, its black pixels clear or not as a declaration beside a plain text says. */
    public Picture withTransparency(boolean clear) {
        return new Picture(colours, clear);
    }

    public boolean transparent() {
        return transparent;
    }

    /** Three bytes a pixel, R G B. */
    public byte[] rgb() {
        byte[] rgb = new byte[3 * colours.length];
        for (int i = 0; i < colours.length; i++) {
            rgb[3 * i] = (byte) colours[i];
            rgb[3 * i + 1] = (byte) (colours[i] >> 8);
            rgb[3 * i + 2] = (byte) (colours[i] >> 16);
        }
        return rgb;
    }

    /** Four bytes a pixel: alpha 0 for a black pixel of a transparent picture, else 255. */
    public byte[] rgba() {
        byte[] rgba = new byte[4 * colours.length];
        for (int i = 0; i < colours.length; i++) {
            int c = colours[i];
            rgba[4 * i] = (byte) c;
            rgba[4 * i + 1] = (byte) (c >> 8);
            rgba[4 * i + 2] = (byte) (c >> 16);
            rgba[4 * i + 3] = (byte) (transparent && c == 0 ? 0 : 255);
        }
        return rgba;
    }

    /** The picture as a PNG file: RGBA when transparent, else RGB. */
    public byte[] png() {
        int channels = transparent ? 4 : 3;
        byte[] pixels = transparent ? rgba() : rgb();
        ByteArrayOutputStream rows = new ByteArrayOutputStream();
        try (DeflaterOutputStream zlib = new DeflaterOutputStream(rows)) {
            for (int y = 0; y < SIDE; y++) {
                zlib.write(0); // no filter
                zlib.write(pixels, y * SIDE * channels, SIDE * channels);
            }
        } catch (java.io.IOException impossible) {
            throw new AssertionError(impossible);
        }
        ByteBuffer header = ByteBuffer.allocate(13).putInt(SIDE).putInt(SIDE)
                .put((byte) 8).put((byte) (transparent ? 6 : 2)).put(new byte[3]);
        ByteArrayOutputStream png = new ByteArrayOutputStream();
        png.writeBytes(new byte[] {(byte) 137, 80, 78, 71, 13, 10, 26, 10});
        chunk(png, "IHDR", header.array());
        chunk(png, "IDAT", rows.toByteArray());
        chunk(png, "IEND", new byte[0]);
        return png.toByteArray();
    }

    private static void chunk(ByteArrayOutputStream png, String type, byte[] data) {
        byte[] body = ByteBuffer.allocate(4 + data.length)
                .put(type.getBytes(StandardCharsets.US_ASCII)).put(data).array();
        CRC32 crc = new CRC32();
        crc.update(body);
        png.writeBytes(ByteBuffer.allocate(4).putInt(data.length).array());
        png.writeBytes(body);
        png.writeBytes(ByteBuffer.allocate(4).putInt((int) crc.getValue()).array());
    }

    /** The picture as a PNG data URL. */
    public String dataUrl() {
        return "data:image/png;base64," + Base64.getEncoder().encodeToString(png());
    }
}
