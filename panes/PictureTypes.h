#pragma once

class fCFTypeList;

// The file types of every dialog that opens a picture (a picture opened as a
// painting, the tracing picture, a new painting's start picture): the platform's
// formats that are read and written, and all image files, selected, which list every
// picture that is read and are named by string 3000000007 ("Pictures").
void MakePictureTypeList(fCFTypeList& list);
