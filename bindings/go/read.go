package picturetext

import "strings"

// The rule every reader of texts applies: the input less one line end (LF,
// or CRLF as Windows writes it) when that is a text; else, when the input is
// C string literals with only white space around and between them, as
// `picturetext encode --cxx` writes them, their contents when those are a
// text. Otherwise the fault is that of the input less its line end. Told
// nothing, a text that looks safe is read as the safe form, for the encoder
// writes no plain text that does.
func read(input string, form Form) ([]int32, bool, error) {
	plain := withoutLineEnd(input)
	contents, isLiterals := literalContents(input)
	if form == FormPlain {
		colours, err := pixels(plain)
		if err != nil && isLiterals {
			if fromLiterals, literalErr := pixels(contents); literalErr == nil {
				return fromLiterals, false, nil
			}
		}
		return colours, false, errorOrNil(err)
	}
	if looksSafe(plain) {
		return safeColours(plain)
	}
	if form == FormAuto {
		if colours, err := pixels(plain); err == nil {
			return colours, false, nil
		}
	}
	if isLiterals && looksSafe(contents) {
		return safeColours(contents)
	}
	if form == FormSafe {
		return nil, false, notSafe(plain)
	}
	return read(input, FormPlain)
}

// A nil *TextError is no error.
func errorOrNil(err *TextError) error {
	if err == nil {
		return nil
	}
	return err
}

func withoutLineEnd(input string) string {
	if strings.HasSuffix(input, "\r\n") {
		return input[:len(input)-2]
	}
	return strings.TrimSuffix(input, "\n")
}

func isSpace(c byte) bool { return c == ' ' || c == '\t' || c == '\n' || c == '\r' }
func isOctal(c byte) bool { return c >= '0' && c <= '7' }

// literalAt reads one literal from its opening quote at source[i]: its
// contents and the index past its closing quote, ok false when it is none.
func literalAt(source string, i int) (contents []byte, end int, ok bool) {
	const maxOctalDigits = 3
	for i++; i < len(source); i++ {
		c := source[i]
		switch {
		case c == '"':
			return contents, i + 1, true
		case c == '\n':
			return nil, 0, false
		case c == '\\':
			i++
			if i == len(source) {
				return nil, 0, false
			}
			c = source[i]
			if isOctal(c) {
				value := 0
				for digits := 0; digits < maxOctalDigits && i < len(source) && isOctal(source[i]); digits++ {
					value = value*8 + int(source[i]-'0')
					i++
				}
				i--
				if value > 0xFF {
					return nil, 0, false
				}
				c = byte(value)
			} else if !strings.ContainsRune(`"\'?`, rune(c)) {
				return nil, 0, false
			}
		}
		contents = append(contents, c)
	}
	return nil, 0, false
}

// literalContents gives the contents of one or more literals with only
// white space around and between them, ok false for anything else.
func literalContents(source string) (string, bool) {
	var contents []byte
	found := false
	for i := 0; ; {
		for i < len(source) && isSpace(source[i]) {
			i++
		}
		if i == len(source) {
			return string(contents), found
		}
		if source[i] != '"' {
			return "", false
		}
		literal, end, ok := literalAt(source, i)
		if !ok {
			return "", false
		}
		contents = append(contents, literal...)
		found = true
		i = end
	}
}
