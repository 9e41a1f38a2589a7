#pragma once
// The BIFF8 record types the library reads or writes: the one table of
// record numbers. Record streams, the reader, the writer, the drawing and
// the hyperlink code name a record only through it.

#include <QByteArray>

#include <cstdint>

enum TBIFFRecordId : uint16_t {
    rtFORMULA = 0x0006,
    rtEOF = 0x000A,
    rtPROTECT = 0x0012,
    rtPASSWORD = 0x0013,
    rtHEADER = 0x0014,
    rtFOOTER = 0x0015,
    rtEXTERNSHEET = 0x0017,
    rtNAME = 0x0018,
    rtWINDOWPROTECT = 0x0019,
    rtVERTICALPAGEBREAKS = 0x001A,
    rtHORIZONTALPAGEBREAKS = 0x001B,
    rtNOTE = 0x001C,
    rtDATEMODE = 0x0022,
    rtEXTERNNAME = 0x0023,
    rtLEFTMARGIN = 0x0026,
    rtRIGHTMARGIN = 0x0027,
    rtTOPMARGIN = 0x0028,
    rtBOTTOMMARGIN = 0x0029,
    rtPRINTHEADERS = 0x002A,
    rtPRINTGRIDLINES = 0x002B,
    rtFILEPASS = 0x002F,
    rtFONT = 0x0031,
    rtCONTINUE = 0x003C,
    rtWINDOW1 = 0x003D,
    rtPANE = 0x0041,
    rtOBJ = 0x005D,
    rtOBJPROTECT = 0x0063,
    rtCOLINFO = 0x007D,
    rtGUTS = 0x0080,
    rtWSBOOL = 0x0081,
    rtHCENTER = 0x0083,
    rtVCENTER = 0x0084,
    rtBOUNDSHEET = 0x0085,
    rtCOUNTRY = 0x008C,
    rtHIDEOBJ = 0x008D,
    rtPALETTE = 0x0092,
    rtSCL = 0x00A0,
    rtSETUP = 0x00A1,
    rtMULRK = 0x00BD,
    rtMULBLANK = 0x00BE,
    rtMMS = 0x00C1,
    rtSCENPROTECT = 0x00DD,
    rtXF = 0x00E0,
    rtINTERFACEHDR = 0x00E1,
    rtINTERFACEEND = 0x00E2,
    rtMERGEDCELLS = 0x00E5,
    rtMSODRAWINGGROUP = 0x00EB,
    rtMSODRAWING = 0x00EC,
    rtSST = 0x00FC,
    rtLABELSST = 0x00FD,
    rtEXTSST = 0x00FF,
    rtRRDHEAD = 0x0138,
    rtTABID = 0x013D,
    rtDSF = 0x0161,
    rtUSREXCL = 0x0194,
    rtFILELOCK = 0x0195,
    rtRRDINFO = 0x0196,
    rtSUPBOOK = 0x01AE,
    rtDVAL = 0x01B2,
    rtTXO = 0x01B6,
    rtHLINK = 0x01B8,
    rtDV = 0x01BE,
    rtEXCEL9FILE = 0x01C0,
    rtRECALCID = 0x01C1,
    rtDIMENSIONS = 0x0200,
    rtBLANK = 0x0201,
    rtNUMBER = 0x0203,
    rtLABEL = 0x0204,
    rtBOOLERR = 0x0205,
    rtSTRING = 0x0207,
    rtROW = 0x0208,
    rtINDEX = 0x020B,
    rtDEFAULTROWHEIGHT = 0x0225,
    rtWINDOW2 = 0x023E,
    rtRK = 0x027E,
    rtSTYLE = 0x0293,
    rtFORMAT = 0x041E,
    rtSHRFMLA = 0x04BC,
    rtBOF = 0x0809,
    rtFEATHEADR = 0x0867,
};

// A body that the unit owning its model type builds (a font, a palette, a
// link-table entry), carried with the kind it is written as, so that the
// writer takes the number from the body's type and not from its caller.
template <TBIFFRecordId Id>
struct TBuiltRecord {
    static constexpr TBIFFRecordId kRecordId = Id;
    QByteArray Body;
    QByteArray Write() const { return Body; }
};
using TContinueRecord = TBuiltRecord<rtCONTINUE>;
