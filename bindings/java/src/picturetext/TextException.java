package picturetext;

/**
 * A text that is no picture: the fault, named as the C library names it
 * ("empty_text", "bad_character", "too_short", "left_over",
 * "too_many_slots"), where it arose (an offset, a length or a pixel, as the
 * fault says) and the command line's words for it as the message.
 */
public final class TextException extends Exception {
    private static final long serialVersionUID = 1L;
    private final String fault;
    private final int where;

    TextException(String fault, int where, String message) {
        super(message);
        this.fault = fault;
        this.where = where;
    }

    public String fault() {
        return fault;
    }

    public int where() {
        return where;
    }
}
