[File]
FormatVersion=2.4

[Slides]
FileName: "x.jpg"; Description: "old"; Sound: PlayList;

[x.jpg\SoundProperties\PlayList]
Count=2
Item0=one.mp3
Item1=two.mp3

[Settings]
SynchWithSlidePlaylists=True

[Settings\BackgroundSoundProperties\PlayList]
Count=1
Item0=bg.mp3

