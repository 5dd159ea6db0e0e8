[Slides]
FileName: "café.jpg"; Caption: "“q”";

