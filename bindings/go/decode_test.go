package picturetext

import (
	"bufio"
	"bytes"
	"crypto/sha256"
	"encoding/base64"
	"encoding/hex"
	"encoding/json"
	"errors"
	"image/color"
	"image/png"
	"os"
	"strings"
	"testing"
)

type vector struct {
	Name        string
	Input       string
	Form        string
	Plain       *string
	Transparent *bool
	RGBSHA256   string `json:"rgb_sha256"`
	Pixels      [][4]int
	Fault       string
	Where       int
	Message     string
}

func vectors(t *testing.T) []vector {
	file, err := os.Open("../../conformance/decode.jsonl")
	if err != nil {
		t.Fatal(err)
	}
	defer file.Close()
	var all []vector
	lines := bufio.NewScanner(file)
	lines.Buffer(nil, 1<<20)
	for lines.Scan() {
		var v vector
		if err := json.Unmarshal(lines.Bytes(), &v); err != nil {
			t.Fatal(err)
		}
		all = append(all, v)
	}
	return all
}

func TestVectors(t *testing.T) {
	for _, v := range vectors(t) {
		t.Run(v.Name, func(t *testing.T) {
			form := map[string]Form{"": FormAuto, "auto": FormAuto, "plain": FormPlain, "safe": FormSafe}[v.Form]
			picture, err := DecodeForm(v.Input, form)
			if v.RGBSHA256 == "" {
				var textErr *TextError
				if !errors.As(err, &textErr) {
					t.Fatalf("decoded, not %s", v.Fault)
				}
				if got := (TextError{v.Fault, v.Where, v.Message}); *textErr != got {
					t.Fatalf("%+v, not %+v", *textErr, got)
				}
				return
			}
			if err != nil {
				t.Fatal(err)
			}
			if v.Transparent != nil && picture.Transparent != *v.Transparent {
				t.Errorf("transparent %v, not %v", picture.Transparent, *v.Transparent)
			}
			if v.Plain != nil {
				if spelt, err := DecodeForm(*v.Plain, FormPlain); err != nil || !bytes.Equal(spelt.RGB, picture.RGB) {
					t.Errorf("not the picture of the plain text it spells (%v)", err)
				}
			}
			sum := sha256.Sum256(picture.RGB)
			if hex.EncodeToString(sum[:]) != v.RGBSHA256 {
				t.Error("SHA-256 of the pixels differs")
			}
			for _, p := range v.Pixels {
				got := picture.RGB[3*p[0] : 3*p[0]+3]
				if !bytes.Equal(got, []byte{byte(p[1]), byte(p[2]), byte(p[3])}) {
					t.Errorf("pixel %d is %v, not %v", p[0], got, p[1:])
				}
			}
		})
	}
}

// The data URL's PNG holds the pixels, black clear only when declared so.
func TestDataURL(t *testing.T) {
	// 65 backslashes: a text whose picture has black pixels and others.
	text := strings.Repeat(`\`, 65)
	for _, transparent := range []bool{false, true} {
		picture, err := Decode(text)
		if err != nil {
			t.Fatal(err)
		}
		picture.Transparent = transparent
		url := picture.DataURL()
		const prefix = "data:image/png;base64,"
		if !strings.HasPrefix(url, prefix) {
			t.Fatalf("not a PNG data URL: %.30s", url)
		}
		data, err := base64.StdEncoding.DecodeString(url[len(prefix):])
		if err != nil {
			t.Fatal(err)
		}
		img, err := png.Decode(bytes.NewReader(data))
		if err != nil {
			t.Fatal(err)
		}
		rgba := picture.RGBA()
		for i := 0; i < pixelCount; i++ {
			c := color.NRGBAModel.Convert(img.At(i%Side, i/Side)).(color.NRGBA)
			if got := []byte{c.R, c.G, c.B, c.A}; !bytes.Equal(got, rgba[4*i:4*i+4]) {
				t.Fatalf("transparent %v: pixel %d is %v, not %v", picture.Transparent, i, got, rgba[4*i:4*i+4])
			}
		}
	}
}
