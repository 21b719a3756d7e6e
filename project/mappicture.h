// The picture a map file keeps of its map (the project's SnapShotBitmap) as
// a BMP file, read and written as map files hold it: reading checks the
// header before anything is allocated (sides of 1..4096, 8, 24 or 32 bits,
// the rows within the bytes left) and raises EReadError otherwise; writing
// gives 24 bits.
#pragma once

namespace engine {

class TKRTBitmap32;
class TStream;

void ReadMapPicture(TStream& stream, TKRTBitmap32& bitmap);
void WriteMapPicture(TStream& stream, const TKRTBitmap32& bitmap);

}  // namespace engine
