[Shows]
"""""
;;;;:::
FileName
FileName: "tab	here.ss";
filename: "a.ss"; Description: "x";
[Shows]
FileName: "second.ss"
[Settings]
ImageWidth=99999999
BackgroundVolumePercent=-4
BackgroundSoundPropertiesPlaylistCollection.Count=2000000000
Title=&#x;&#xZZ;&#x26
