/*
 * Keeps the preferences in members between a load in the constructor and a save in the destructor.
 * Both go through the same tables, which pair a member's address with its key. Fonts are stored by
 * name but used by number, so names are turned into numbers after loading and back before saving.
 */
#include "ftpclient/ui/CPrefsWnd.h"

#include "ftpclient/ui/AppPreferences.h"
#include "ftpclient/ui/CBrowser.h"
#include "ftpclient/ui/DictFunctions.h"

#include "platform/ui/FontFamilies.h"

namespace brimfile {

namespace {

// The font number of a family name: 0 when empty or not installed.
std::int16_t FontNumber(const YString& name) {
    return static_cast<std::int16_t>(platform::ui::fontFamilyNumber(name.UTF8()));
}

YString FontName(std::int16_t number) {
    YString name;
    name.SetUTF8(platform::ui::fontFamilyName(number).c_str());
    return name;
}

} // namespace

// The tables point into this very object, so it can't be copied. A new row also needs a larger
// array in the header, since the declared size is what is passed on. For the wheel step, -3 is
// 0xFFFD; without bit 14 it reads 0xBFFD, and setting the bit restores -3.
CPrefsWnd::CPrefsWnd()
    : fBinCre(static_cast<std::int32_t>(StrToUInt32("????"))),
      fBinTyp(static_cast<std::int32_t>(StrToUInt32("????"))),
      fTxtCre(static_cast<std::int32_t>(StrToUInt32("ttxt"))),
      fTxtTyp(static_cast<std::int32_t>(StrToUInt32("TEXT"))),
      fTable16{{&fDispGroup, "DispGroup"},     {&fDispSizeDate, "DispSize"}, {&fDispSizeDate, "DispDate"},
               {&fFontStyle.size, "FontSize"}, {&fFont2Style.size, "Font2Size"},
               {&fStartWith, "StartWith"},     {&fMouseConf, "MouseConf"},   {&fWndSize, "WndSize"},
               {&fSetBin, "SetBin"},           {&fSetTxt, "SetTxt"},         {&fStartMode, "StartMode"},
               {&fShowQuick, "ShowQuick"},     {&fCaseComp, "CaseComp"},     {&fColSize, "ColSize"},
               {&fColDate, "ColDate"},         {&fColDDate, "ColDDate"},     {&fColDTime, "ColDTime"},
               {&fShowAlias, "ShowAlias"},     {&fShowPer, "ShowPer"},       {&fConvPercent, "ConvPercent"},
               {&fNewConn, "NewConn"},         {&fShowLocal, "ShowLocal"},   {&fWarnExist, "WarnExist"},
               {&fFontForBoth, "FontForBoth"}, {&fDefPerm, "DefPerm"},       {&fWYSIWYG, "WYSIWYG"},
               {&fWheelScroll, "WheelScroll"}, {&fTimeSec, "TimeSec"},       {&fShowHidden, "ShowHidden"},
               {&fReverseBrow, "ReverseBrow"}, {&fResolveLinks, "ResolveLinks"}},
      fTableStr{{&fFontName, "FontName"}, {&fFont2Name, "Font2Name"}, {&fDownAsTxt, "DownAsTxt"}},
      fTable32{{&fBinCre, "BinCre"}, {&fBinTyp, "BinTyp"}, {&fTxtCre, "TxtCre"}, {&fTxtTyp, "TxtTyp"}} {
    LoadDictionary(kGroup, fTable16, std::size(fTable16), fTableStr, std::size(fTableStr), fTable32,
                   std::size(fTable32));
    // A negative step lost its marker bit when it was saved.
    if (fWheelScroll & 0x8000) fWheelScroll = static_cast<std::int16_t>(fWheelScroll | kChangedMarker);
    fFontStyle.font = FontNumber(fFontName);
    fFont2Style.font = FontNumber(fFont2Name);
    // A font that isn't installed gives number 0 and so becomes -2; the next save then writes the
    // name found for -2, not the one loaded.
    for (ControlFontStyleRec* style : {&fFontStyle, &fFont2Style}) {
        if (style->size == 0) style->size = kDefaultFontSize;
        if (style->font == 0) style->font = kSmallSystemFont;
    }
}

CPrefsWnd::~CPrefsWnd() {
    // The string table points at these two names, so they have to be set before SaveDictionary
    // reads them.
    fFontName = FontName(fFontStyle.font);
    fFont2Name = FontName(fFont2Style.font);
    SaveDictionary(kGroup, fTable16, std::size(fTable16), fTableStr, std::size(fTableStr), fTable32,
                   std::size(fTable32));
    Dispose();
    SynchronizeAppPreferences();
}

// With the variable at 1, a control value of 0 stores 0x4000, while 1 leaves it alone. A small
// negative value such as -3 has bit 14 set already, so it is stored as it is and reads as changed.
std::int16_t CPrefsWnd::GetControlChangedValue(std::int16_t controlValue, std::int16_t& variable) {
    if (controlValue != variable) variable = static_cast<std::int16_t>(controlValue | kChangedMarker);
    return controlValue;
}

} // namespace brimfile
