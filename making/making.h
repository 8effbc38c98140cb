// Mascot making: the pattern check, correction, the contour tracer, the region scan and the
// mascot file. Every procedure works on the window's state and reaches the user only
// through its Host.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

#include "state/rgn.h"

namespace kirlo {

// Mode 0 click in File1: load ctl.File1.FileName from the current folder, reduce it to red
// background, black figure and holes, and ask how to go on.
void CheckPattern(RgnMake& w);

// Sets curX, curY to posX, posY moved one pixel in `direction` (1 up, 2 right, 3 down,
// 4 left) and returns that pixel's colour in `colour`.
void StepAndSample(RgnMake& w, std::int16_t direction, Colour& colour);
// Walks the outline of the region of traceColor from (curX, curY) into Region list entry
// rgnCount and inverts its polygon on the canvas.
void TraceOutline(RgnMake& w);

// Both passes of the region scan, then the save question.
void MakeRegions(RgnMake& w);
// Writes the Region list as the mascot file of bmpPath into the program folder.
void SaveMascotFile(RgnMake& w);

// Correction mode (mode 10): pointer events on the window's own surface. X and Y are the
// canvas point under the pointer (window/view_input.h maps window points through the view;
// at 100 % they are the window's pixels).
void Form_MouseDown(RgnMake& w, std::int16_t Button, std::int16_t Shift, double X, double Y);
void Form_MouseMove(RgnMake& w, std::int16_t Button, std::int16_t Shift, double X, double Y);
// Undoes the last correction press (Ctrl+Z in mode 10); does nothing without one.
void UndoCorrection(RgnMake& w);
// "修正終了": scan the corrected canvas.
void FinishCorrection(RgnMake& w);
// RESET in modes 0 and 10.
void ResetMaking(RgnMake& w);

// Discards Region list entries 1 ... rgnCount and sets rgnCount to 0.
void EmptyRegionList(RgnMake& w);
// The error shown when memory runs out during a making.
inline constexpr const char* kOutOfMemoryMessage =
    "メモリが足りなくなったため、処理を中止しました。\n画像が複雑すぎます。設定ファイルは保存されていません。";

// The end of a making that ran out of memory: the Region list is emptied and every byte of it
// given back, the status line says what happened, and the error is shown (title "Error").
void ReportOutOfMemory(RgnMake& w);

// Runs `work` (a step of mascot making); when an allocation fails anywhere in it, the work
// stops there, unwinding as any exception does (no file is replaced, no temporary file is
// left), and the failure is reported by ReportOutOfMemory. Returns whether the work ran to
// its end.
template <typename Work>
bool GuardMemory(RgnMake& w, Work&& work) {
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
        // A list asked to grow beyond what it can address: the picture is too complex as well.
    }
    ReportOutOfMemory(w);
    return false;
}

// Gives back to the system the memory that a making no longer needs: the Region list's room
// for growth and what the heap holds free.
void GiveBackMemory(RgnMake& w);

}  // namespace kirlo
