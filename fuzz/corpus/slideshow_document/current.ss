[File]
FormatVersion=2.6

[Slides]
FileName: "a.jpg"; Caption: "Hi &#x26; there"; Rotation: 90; Sound: PlayList;
FileName: "b;c.png"; Sound: StopPrevious;

[a.jpg#000\SoundProperties]
AutoRepeat=True
AutoShuffle=False
PlaylistCollection.Count=1

[a.jpg#000\SoundProperties\PlaylistCollection]
Item0_EndTime=0
Item0_FadeInDuration=500
Item0_FadeOutDuration=0
Item0_FileName=song.mp3
Item0_StartTime=0
Item0_VolumePercent=80

[b;c.png#001\SlideProperties]
Interval=5000
Mode=smAutomatic
CaptionFontStyle=[fsBold]
BackgroundPropertiesBackgroundType=btPicture
BackgroundPropertiesPictureFileName=bk.jpg

[Settings]
Synchronization=snSlidePlaylists
ToolbarCommands=[fcNext,fcClose]
AntiAliasingType=atSmart

[Settings\StartScreenProperties]
ThumbWidth=96
FormLayoutPropertiesLayoutMode=lmWindowed

