#pragma once

// The bus of the signal page tests. Every frame below was worked out by hand:
// Drive (0x123): Speed, Intel across bytes 0-1; Temp, Motorola signed across bytes 2-3; Gear
// with a value table; Trim, signed; Raw8 without a range.
// Floats (extended 0x18FF0001) and Doubles (0x125): IEEE values. Modes (0x200): multiplexed.
// Starts (0x300): a start value and a range that does not hold 0. Steer (0x126): a step of 0.05.
inline constexpr const char* kTxSignalDbc = R"(VERSION ""

BU_: ECU

BO_ 291 Drive: 8 ECU
 SG_ Speed : 4|12@1+ (0.5,0) [0|2000] "km/h" ECU
 SG_ Temp : 23|12@0- (0.25,-10) [-500|500] "degC" ECU
 SG_ Gear : 32|4@1+ (1,0) [0|7] "" ECU
 SG_ Trim : 36|4@1- (1,0) [-8|7] "" ECU
 SG_ Raw8 : 48|8@1+ (1,0) [0|0] "" ECU

BO_ 2566848513 Floats: 8 ECU
 SG_ F : 0|32@1- (1,0) [0|0] "" ECU

BO_ 293 Doubles: 8 ECU
 SG_ D : 0|64@1- (1,0) [0|0] "" ECU

BO_ 512 Modes: 4 ECU
 SG_ Mode M : 0|8@1+ (1,0) [0|0] "" ECU
 SG_ Current m1 : 8|16@1+ (0.01,0) [0|600] "A" ECU
 SG_ Voltage m2 : 8|16@1- (0.1,0) [-100|100] "V" ECU
 SG_ Counter : 24|8@1+ (1,0) [0|0] "" ECU

BO_ 768 Starts: 2 ECU
 SG_ A : 0|8@1+ (1,0) [10|20] "" ECU
 SG_ B : 8|8@1+ (0.5,0) [0|100] "" ECU

BO_ 294 Steer: 2 ECU
 SG_ 转向角 : 0|16@1- (0.05,0) [-780|780] "deg" ECU

BO_ 1600 Wide: 12 ECU
 SG_ W : 0|8@1+ (1,0) [0|0] "" ECU

BA_DEF_ BO_ "GenMsgCycleTime" INT 0 65535;
BA_DEF_ SG_ "GenSigStartValue" INT 0 100000;
BA_DEF_DEF_ "GenMsgCycleTime" 0;
BA_ "GenMsgCycleTime" BO_ 291 20;
BA_ "GenSigStartValue" SG_ 768 B 50;
VAL_ 291 Gear 0 "P" 1 "R" 2 "N" 3 "D" ;
SIG_VALTYPE_ 2566848513 F : 1;
SIG_VALTYPE_ 293 D : 2;
)";
