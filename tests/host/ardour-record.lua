-- For ardour-export.sh, run by ardour7-lua: a session at 44.1 kHz on the dummy backend (its inputs play
-- white noise), one stereo track with the LV2 and a preset, noise recorded onto it; saved for the export.
-- Reads SESSION_DIR, SESSION_NAME, URI, PRESET and SECONDS_TO_RECORD from the environment.
local dir, name, uri, preset = os.getenv("SESSION_DIR"), os.getenv("SESSION_NAME"), os.getenv("URI"), os.getenv("PRESET")
local seconds = tonumber(os.getenv("SECONDS_TO_RECORD"))

-- Polls a condition every 50 ms for up to 20 s (a bound for a failing run only).
local function waitFor(condition)
  for _ = 1, 400 do
    if condition() then return true end
    ARDOUR.LuaAPI.usleep(50000)
  end
  return condition()
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Uniform White Noise")
assert(create_session(dir, name, 44100), "the session was not created")

local track = Session:new_audio_track(2, 2, nil, 1, "Noise", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, false, false):front()
track:input():audio(0):connect("system:capture_1")
track:input():audio(1):connect("system:capture_2")

local insert = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
assert(not insert:isnil(), "the plug-in did not load")
assert(track:add_processor_by_index(insert, 0, nil, true) == 0, "the plug-in was not inserted")
local plugin = insert:to_insert():plugin(0)
local record = plugin:preset_by_label(preset)
assert(record, "no preset labelled " .. preset)
assert(plugin:load_preset(record), "the preset did not load")
print("latency " .. insert:signal_latency())

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
assert(waitFor(function() return Session:actively_recording() end), "not recording")
-- The dummy backend runs in real time: this records about that many seconds.
ARDOUR.LuaAPI.usleep(math.floor(seconds * 1000000))
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
assert(waitFor(function() return not Session:transport_rolling() end), "the transport did not stop")
assert(waitFor(function() return Session:current_end_sample() > Session:current_start_sample() end),
  "nothing was recorded")

-- Ardour starts an export with silence in place of a latent track's first samples (measured here with a
-- pure delay of Ardour's own Lua processors): the take moves a second later, and the export starts at 0.
local take
for region in track:playlist():region_list():iter() do take = region end
assert(take, "no take on the track")
local lead = 44100
take:set_position(Temporal.timepos_t(lead))
-- Without Ardour's default fades the session plays the take as it was recorded.
take:to_audioregion():set_fade_in_active(false)
take:to_audioregion():set_fade_out_active(false)
local length = take:length():samples()
Session:locations():session_range_location():set(Temporal.timepos_t(0), Temporal.timepos_t(lead + length))
print("take at " .. take:position():samples() .. " length " .. length)
print("session range " .. Session:current_start_sample() .. " " .. Session:current_end_sample())
Session:save_state("", false, false, false, false, false)
close_session()
