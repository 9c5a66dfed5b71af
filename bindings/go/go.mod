module picturetext

go 1.19
