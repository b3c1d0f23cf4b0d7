#pragma once
// The look the find bar lays over a tile: outlined as a match, or dimmed as none. It is painted
// over the tile only; the record's marks, the state colours and the texts stay as they are.

class QPainter;
class QRect;

enum class FindLook : unsigned char { Plain, Match, Dimmed };

// Paints the look over a tile's whole rectangle, before its focus frame.
void paintFindLook(QPainter& painter, const QRect& tile, FindLook look);
