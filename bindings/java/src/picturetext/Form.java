package picturetext;

/** How to read a text: by its looks, or as one form only. */
public enum Form {
    /** The safe form when the length is a safe length and every character is in its alphabet, else plain. */
    AUTO,
    /** Plain, for a plain text that happens to look safe. */
    PLAIN,
    /** The safe form only. */
    SAFE,
}
