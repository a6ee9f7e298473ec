#pragma once
// The material libraries that assimp 5.2.5's OBJ importer cannot take. Until a library's first "newmtl" the
// importer may have no current material (none when the model named no "usemtl" before "mtllib"), and some
// statements there write through that null material: a texture map ("map_Kd", "bump", "norm", "disp", ...) or an
// anisotropy value ("a"). That kills the program. The guard finds such a statement in the bytes as the importer
// will see them, so that the library can be refused before the importer reads it.

#include <string>

// 0 when the importer can read the library; otherwise -1 with the reason, naming the library's path.
int CheckMaterialLibrary(const char* path, std::string bytes, std::string* reason);
