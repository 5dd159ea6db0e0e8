[Shows]
FileName: "café.ss"; Caption: "été";
[Settings]
Title=Vacances d'été
