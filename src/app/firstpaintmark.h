#pragma once
// For start-up measurements from outside the process: with KONVEL_MARK_FIRST_PAINT=1 in the
// environment the program writes "first group painted" to standard error once the first tile
// of the first drawn group has been painted. Otherwise nothing is installed.

class QApplication;

void installFirstPaintMark(QApplication& app);
