[Shows]
FileName: "/shows/one ""best"".ss"; ImageName: "menu/one.jpg"; Caption: "First &#x26; best";
 Caption: "only a caption&#x09;";
 ImageName: "only image.png";

[Settings]
BackgroundPause=False
BackgroundSoundPropertiesAutoRepeat=True
BackgroundSoundPropertiesPlaylistCollection.Count=1
ImageWidth=160
MenuFontName=DejaVu Sans
MenuFontStyle=[fsBold]
Title=Tom &#x26; Jerry

[Settings.BackgroundSoundPropertiesPlaylistCollection]
Item0_FileName=music/a.mp3
Item0_StartTime=1500
Item0_VolumePercent=40

