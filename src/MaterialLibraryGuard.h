#pragma once
// The material libraries that assimp 5.2.5's OBJ importer cannot take. Until a library's first "newmtl" the
// importer may have no current material (none when the model named no "usemtl" before "mtllib"), and many
// statements there write through that null material: a texture map ("map_Kd", "bump", "norm", "disp", ...) or an
// anisotropy value ("a"), and others that read a value across the line's end and so hide where the next statement
// starts. That kills the program. Rather than follow the importer through every statement, the guard takes only
// what the importer provably passes over before the first "newmtl": comments, blanks and empty lines. Its reading
// of byte order marks goes past the end of the text, so a library must be UTF-8.

#include <string>

// 0 when the importer can read the library; otherwise -1 with the reason, naming the library's path.
int CheckMaterialLibrary(const char* path, const std::string& bytes, std::string* reason);
