#pragma once

#include <QIcon>
#include <QPixmap>

#include <array>

// The contents tree's 42 item pictures (bitmap 148: a strip of 16 x 16 pictures). They are drawn
// as vector shapes at whatever size and pixel ratio they are asked for, so they stay sharp on
// high-density screens.
//
//  0 closed book, 1 open book (the swap on expand and collapse uses these two)
//  2-7 closed and open books in red, green and purple; 8, 9 closed and open folder
//  10-19 a page: plain, question, exclamation, arrow, globe, star, check, information, pencil,
//        picture
//  20-29 the same marks on a yellow note, 30-39 on a blue sheet
//  40 a page with a bookmark ribbon, 41 a page with a magnifier
namespace TocPictures {

constexpr int kCount = 42;
constexpr int kSize = 16; // logical pixels

// Null for an index outside 0..41 (the item then shows no picture).
QIcon Picture(int index);
// Every picture, in order.
std::array<QIcon, kCount> All();
// The whole strip, kCount * kSize by kSize logical pixels at the given device pixel ratio,
// transparent where no picture is drawn.
QPixmap Strip(qreal devicePixelRatio);

} // namespace TocPictures
