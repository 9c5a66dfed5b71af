import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Base64;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import javax.imageio.ImageIO;
import picturetext.Form;
import picturetext.Picture;
import picturetext.TextException;

/**
 * The conformance vectors every decoder passes (conformance/decode.jsonl):
 * the picture's SHA-256 and spelt-out pixels, or the fault, where and words;
 * then the data URL read back by ImageIO. Java has no JSON reader of its own,
 * so the few lines below read the vectors' flat objects.
 * Usage: java -cp ... ConformanceTest PATH-TO-decode.jsonl
 */
public final class ConformanceTest {
    private static final List<String> failures = new ArrayList<>();

    public static void main(String[] arguments) throws Exception {
        for (String line : Files.readAllLines(Path.of(arguments[0]), StandardCharsets.UTF_8)) {
            check(new Json(line).object());
        }
        dataUrl();
        failures.forEach(failure -> System.out.println("FAIL: " + failure));
        if (!failures.isEmpty()) {
            System.exit(1);
        }
        System.out.println("java: every vector passes");
    }

    @SuppressWarnings("unchecked")
    private static void check(Map<String, Object> row) throws NoSuchAlgorithmException {
        String name = (String) row.get("name");
        Picture picture;
        try {
            Form form = Form.valueOf(((String) row.getOrDefault("form", "auto")).toUpperCase(Locale.ROOT));
            picture = Picture.decode((String) row.get("input"), form);
        } catch (TextException fault) {
            List<Object> got = List.of(fault.fault(), (long) fault.where(), fault.getMessage());
            List<Object> expected = Arrays.asList(row.get("fault"), row.get("where"), row.get("message"));
            if (!got.equals(expected)) {
                failures.add(name + ": " + got + ", not " + expected);
            }
            return;
        }
        if (!row.containsKey("rgb_sha256")) {
            failures.add(name + ": decoded, not " + row.get("fault"));
            return;
        }
        byte[] rgb = picture.rgb();
        if (row.containsKey("transparent") && !row.get("transparent").equals(String.valueOf(picture.transparent()))) {
            failures.add(name + ": transparent " + picture.transparent());
        }
        if (row.containsKey("plain")) {
            try {
                if (!Arrays.equals(Picture.decode((String) row.get("plain"), Form.PLAIN).rgb(), rgb)) {
                    failures.add(name + ": not the plain text's picture");
                }
            } catch (TextException fault) {
                failures.add(name + ": its plain text: " + fault.getMessage());
            }
        }
        StringBuilder sha = new StringBuilder();
        for (byte b : MessageDigest.getInstance("SHA-256").digest(rgb)) {
            sha.append(String.format("%02x", b));
        }
        if (!sha.toString().equals(row.get("rgb_sha256"))) {
            failures.add(name + ": SHA-256 differs");
        }
        for (Object pixel : (List<Object>) row.get("pixels")) {
            List<Object> p = (List<Object>) pixel;
            int i = (int) (long) (Long) p.get(0);
            List<Object> got = List.of((long) (rgb[3 * i] & 255), (long) (rgb[3 * i + 1] & 255),
                    (long) (rgb[3 * i + 2] & 255));
            if (!got.equals(p.subList(1, 4))) {
                failures.add(name + ": pixel " + i + " is " + got);
            }
        }
    }

    /** The data URL's PNG holds the pixels, black clear only when declared so. */
    private static void dataUrl() throws TextException, IOException {
        // 65 backslashes: a text whose picture has black pixels and others.
        Picture opaque = Picture.decode("\\".repeat(65));
        for (Picture picture : List.of(opaque, opaque.withTransparency(true))) {
            String url = picture.dataUrl();
            String prefix = "data:image/png;base64,";
            if (!url.startsWith(prefix)) {
                failures.add("data URL: " + url.substring(0, 30));
                continue;
            }
            BufferedImage image = ImageIO.read(
                    new ByteArrayInputStream(Base64.getDecoder().decode(url.substring(prefix.length()))));
            byte[] rgba = picture.rgba();
            HashSet<Integer> alphas = new HashSet<>();
            for (int i = 0; i < Picture.SIDE * Picture.SIDE; i++) {
                int argb = image.getRGB(i % Picture.SIDE, i / Picture.SIDE);
                int alpha = argb >>> 24;
                alphas.add(alpha);
                int expected = (rgba[4 * i + 3] & 255) << 24 | (rgba[4 * i] & 255) << 16
                        | (rgba[4 * i + 1] & 255) << 8 | (rgba[4 * i + 2] & 255);
                boolean black = (expected & 0xFFFFFF) == 0;
                if (argb != expected || (alpha == 0) != (picture.transparent() && black)) {
                    failures.add("data URL, transparent " + picture.transparent() + ": pixel " + i);
                    break;
                }
            }
            if (picture.transparent() != alphas.contains(0)) {
                failures.add("data URL: the fixture needs black pixels and others");
            }
        }
    }

    /**
     * A reader of the flat JSON the vectors hold: objects, lists, strings,
     * integers, and true, false and null as their words.
     */
    private static final class Json {
        private final String s;
        private int i;

        Json(String s) {
            this.s = s;
        }

        @SuppressWarnings("unchecked")
        Map<String, Object> object() {
            List<Object> items = (List<Object>) value();
            Map<String, Object> map = new HashMap<>();
            for (int k = 0; k < items.size(); k += 2) {
                map.put((String) items.get(k), items.get(k + 1));
            }
            return map;
        }

        private void skip() {
            while (i < s.length() && " :,".indexOf(s.charAt(i)) >= 0) {
                i++;
            }
        }

        // An object comes back as a list of keys and values.
        private Object value() {
            skip();
            char c = s.charAt(i);
            if (c == '{' || c == '[') {
                char close = c == '{' ? '}' : ']';
                i++;
                List<Object> items = new ArrayList<>();
                for (skip(); s.charAt(i) != close; skip()) {
                    items.add(value());
                }
                i++;
                return items;
            }
            if (c == '"') {
                StringBuilder text = new StringBuilder();
                for (i++; s.charAt(i) != '"'; i++) {
                    char d = s.charAt(i);
                    if (d == '\\') {
                        d = s.charAt(++i);
                        switch (d) {
                            case 'n': d = '\n'; break;
                            case 'r': d = '\r'; break;
                            case 't': d = '\t'; break;
                            case 'b': d = '\b'; break;
                            case 'f': d = '\f'; break;
                            case 'u': d = (char) Integer.parseInt(s.substring(i + 1, i + 5), 16); i += 4; break;
                            default: break;
                        }
                    }
                    text.append(d);
                }
                i++;
                return text.toString();
            }
            int start = i;
            while (i < s.length() && ",]}".indexOf(s.charAt(i)) < 0) {
                i++;
            }
            String word = s.substring(start, i).trim();
            return word.matches("-?\\d+") ? (Object) Long.parseLong(word) : word;
        }
    }
}
