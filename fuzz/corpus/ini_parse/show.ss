[File]
FormatVersion=2.6

[Slides]
"/pics/a;b.jpg";Caption:"Hi";Rotate:90
b.jpg

[SlideProperties]
Delay=5
Effect=Fade
