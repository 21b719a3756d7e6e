// The sample's start script: the resource configuration runs it when the
// game's resources load. It writes a block into the log with the engine's
// version texts and the date and time of the start.
LogOpen('Ulmar sample');
Log('Engine build ' + GetBuildVersion + ', core version ' + IntToStr(GetCoreVersion));
Log('Map files begin with ' + GetMapVersion);
Log('Started ' + DateTimeNow('yyyy-mm-dd hh:nn:ss'));
LogClose;
