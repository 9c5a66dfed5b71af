package picturetext

import (
	"bytes"
	"encoding/base64"
	"image"
	"image/png"
)

// Picture is a decoded text: 32 x 32 pixels, row-major, three bytes each
// (R G B). Transparent says that its black pixels are clear.
type Picture struct {
	RGB         []byte
	Transparent bool
}

// Decode reads the text an input holds, by the rule every front end
// applies (a file's line end and C string literals will do; the safe form
// by its looks), into its picture. The error is a *TextError for an input
// that holds no text. A safe text sets Transparent as it declares; set it
// for a declaration that travels beside a plain text.
func Decode(input string) (*Picture, error) {
	return DecodeForm(input, FormAuto)
}

// DecodeForm is Decode told which form the text is in.
func DecodeForm(input string, form Form) (*Picture, error) {
	colours, clear, err := read(input, form)
	if err != nil {
		return nil, err
	}
	rgb := make([]byte, 0, 3*pixelCount)
	for _, colour := range colours {
		rgb = append(rgb, byte(colour), byte(colour>>8), byte(colour>>16))
	}
	return &Picture{rgb, clear}, nil
}

// RGBA gives four bytes a pixel: alpha 0 for a black pixel of a
// transparent picture, else 255.
func (p *Picture) RGBA() []byte {
	rgba := make([]byte, 0, 4*pixelCount)
	for i := 0; i < len(p.RGB); i += 3 {
		pixel := p.RGB[i : i+3]
		alpha := byte(255)
		if p.Transparent && pixel[0]|pixel[1]|pixel[2] == 0 {
			alpha = 0
		}
		rgba = append(rgba, pixel[0], pixel[1], pixel[2], alpha)
	}
	return rgba
}

// Image gives the picture as an image.Image, clear where it is transparent.
func (p *Picture) Image() image.Image {
	img := image.NewNRGBA(image.Rect(0, 0, Side, Side))
	copy(img.Pix, p.RGBA())
	return img
}

// DataURL gives the picture as a PNG data URL: 8-bit RGB, or RGBA when a
// pixel is clear (image/png leaves alpha out of an opaque image).
func (p *Picture) DataURL() string {
	var out bytes.Buffer
	// Encoding an in-memory image into a buffer cannot fail.
	_ = png.Encode(&out, p.Image())
	return "data:image/png;base64," + base64.StdEncoding.EncodeToString(out.Bytes())
}
