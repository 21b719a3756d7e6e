// The sample's start script: the global code of data\scripts\globals.txt,
// run once when the project has loaded its resources. It writes a block
// into the log: the engine's version texts, the start time, a text of the
// sample's wide table through a wide-string register (in coded form, four
// hexadecimal digits a unit: the log is 8-bit) and three values of the
// seeded generator from a set key.
var greeting: String;
LogOpen('Ulmar sample');
Log('Engine build ' + GetBuildVersion + ', core version ' + IntToStr(GetCoreVersion));
Log('Map files begin with ' + GetMapVersion);
Log('Started ' + DateTimeNow('yyyy-mm-dd hh:nn:ss'));
WideStringLoadWideLocaleTableItem(1, 'Greek');
WideStringLoadToStringCoded(greeting, 1);
Log('Wide text Greek, ' + IntToStr(WideStringLength(1)) + ' units: ' + greeting);
SetRandomKey(2024);
Log('RandomExt from the key 2024: ' + FloatToStr(RandomExt) + ' ' + FloatToStr(RandomExt) + ' ' + FloatToStr(RandomExt));
LogClose;
