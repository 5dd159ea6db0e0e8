[Slides]
FileName: "a.jpg";

[a.jpg#000\ComponentList\Item0]
ClassName=TUnknownThing
X=1

[a.jpg#000\SoundProperties]
PlaylistCollection.Count=99999999

[Settings\GlobalSlideProperties\DisabledEffects]
Count=-5
Item0=x

