[Settings]
Title=no shows section
