#!/usr/bin/env node
// Draws a picture and shows it on the 2.13-inch panel from Node.js, talking to its controller
// directly: GPIO lines through npm's node-libgpiod (libgpiod 1.x: Debian 12, Raspberry Pi OS
// Bookworm) and SPI through npm's spi-device, as a Node program on a Raspberry Pi would.
//
//   npm ci --nodedir=/usr        # once, in examples/node: builds both addons against the
//                                # system's Node headers (Debian: libnode-dev), without a download
//   node examples/node/hello_panel.js [--chip N] [--reset 17] [--dc 25] [--busy 24]
//
// Without a panel, run it on the simulated one; the picture lands in run/:
//
//   ./build/epd213-sim run --out run -- node examples/node/hello_panel.js
//
// The controller (SSD1680 family) takes a command byte with the data/command line low, then its
// data bytes with the line high; it raises BUSY while it works. Every wait is synchronous: a
// refresh is one blocking sequence, as in the Python and C++ examples.
'use strict';

const {Chip, Line} = require('node-libgpiod');
const spi = require('spi-device');

const WIDTH = 250;  // the glass in landscape: gates across, sources down
const HEIGHT = 122;
const RAM_BYTES = 16;  // one RAM row: 128 sources, 8 to a byte (the last 6 not on the glass)
const BUSY_LIMIT_MS = 10000;

// Sleeps without returning to the event loop.
const pause = new Int32Array(new SharedArrayBuffer(4));
function sleepMs(ms) {
  Atomics.wait(pause, 0, 0, ms);
}

// A 1-bit picture, true where black.
class Picture {
  constructor() {
    this.black = new Uint8Array(WIDTH * HEIGHT);
  }

  dot(x, y) {
    if (x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT) this.black[y * WIDTH + x] = 1;
  }

  box(x0, y0, x1, y1) {  // filled, corners included
    for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) this.dot(x, y);
  }

  ring(cx, cy, inner, outer) {  // the pixels whose centre lies between the two radii
    for (let y = cy - outer; y <= cy + outer; y++) {
      for (let x = cx - outer; x <= cx + outer; x++) {
        const d2 = (x - cx) ** 2 + (y - cy) ** 2;
        if (d2 >= inner * inner && d2 <= outer * outer) this.dot(x, y);
      }
    }
  }

  // The black/white RAM: RAM row y is gate (column) y; bit 7 of RAM byte X is source 8X, and
  // source s is landscape row 121 - s; a 1 is white.
  ramBytes() {
    const out = Buffer.alloc(WIDTH * RAM_BYTES);
    for (let gate = 0; gate < WIDTH; gate++) {
      for (let x = 0; x < RAM_BYTES; x++) {
        let byte = 0;
        for (let bit = 0; bit < 8; bit++) {
          const source = 8 * x + bit;
          if (source >= HEIGHT || !this.black[(HEIGHT - 1 - source) * WIDTH + gate]) {
            byte |= 0x80 >> bit;
          }
        }
        out[gate * RAM_BYTES + x] = byte;
      }
    }
    return out;
  }
}

// A border, a bar chart and a sun.
function drawing() {
  const p = new Picture();
  p.box(0, 0, WIDTH - 1, 1);
  p.box(0, HEIGHT - 2, WIDTH - 1, HEIGHT - 1);
  p.box(0, 0, 1, HEIGHT - 1);
  p.box(WIDTH - 2, 0, WIDTH - 1, HEIGHT - 1);
  const bars = [30, 55, 42, 70, 88, 64, 95];
  bars.forEach((h, i) => p.box(14 + 20 * i, 108 - h, 27 + 20 * i, 108));
  p.box(10, 109, 160, 110);  // the axis
  p.ring(206, 50, 0, 16);    // the sun
  for (let a = 0; a < 8; a++) {
    const dx = Math.round(Math.cos((a * Math.PI) / 4) * 1000) / 1000;
    const dy = Math.round(Math.sin((a * Math.PI) / 4) * 1000) / 1000;
    for (let r = 21; r <= 30; r++) p.box(Math.round(206 + r * dx) - 1, Math.round(50 + r * dy) - 1,
                                         Math.round(206 + r * dx) + 1, Math.round(50 + r * dy) + 1);
  }
  return p;
}

class Panel {
  constructor(chip, reset, dc, busy) {
    this.chip = new Chip(chip);
    this.reset = new Line(this.chip, reset);
    this.dc = new Line(this.chip, dc);
    this.busy = new Line(this.chip, busy);
    this.reset.requestOutputMode('hello_panel', 0);
    this.dc.requestOutputMode('hello_panel', 0);
    this.busy.requestInputModeFlags('hello_panel', Line.RequestFlags.BIAS_PULL_UP);
    this.spi = spi.openSync(0, 0, {mode: spi.MODE0, maxSpeedHz: 8000000});
  }

  send(bytes) {  // one chip-select period: the panel's 4000 bytes fit spidev's 4096
    this.spi.transferSync([{sendBuffer: Buffer.from(bytes), byteLength: bytes.length}]);
  }

  command(opcode, data = []) {
    this.dc.setValue(0);
    this.send([opcode]);
    if (data.length > 0) {
      this.dc.setValue(1);
      this.send(data);
    }
  }

  waitReady() {
    const start = Date.now();
    while (this.busy.getValue() === 1) {
      if (Date.now() - start > BUSY_LIMIT_MS) {
        throw new Error('the panel stays busy: is it connected and powered?');
      }
      sleepMs(5);
    }
  }

  init() {
    this.reset.setValue(0);  // hardware reset pulse
    sleepMs(10);
    this.reset.setValue(1);
    sleepMs(10);
    this.waitReady();
    this.command(0x12);  // software reset
    this.waitReady();
    this.command(0x01, [0xF9, 0x00, 0x00]);  // 250 gates (249 + 1), default scan
    this.command(0x11, [0x03]);  // data entry: X and Y count up, X first
    this.command(0x44, [0x00, RAM_BYTES - 1]);  // X window, in bytes
    this.command(0x45, [0x00, 0x00, (WIDTH - 1) & 0xFF, (WIDTH - 1) >> 8]);
    this.command(0x3C, [0x05]);  // border white
    this.command(0x21, [0x00, 0x80]);  // display update control
    this.command(0x18, [0x80]);  // internal temperature sensor
    this.command(0x4E, [0x00]);  // X counter
    this.command(0x4F, [0x00, 0x00]);  // Y counter
    this.waitReady();
  }

  show(picture) {
    this.command(0x24, picture.ramBytes());  // the black/white RAM
    this.command(0x22, [0xF7]);  // clock, analog, temperature, waveform, display, off
    this.command(0x20);  // run it: a full refresh
    this.waitReady();
  }

  sleep() {
    this.command(0x10, [0x01]);  // deep sleep, RAM kept
    sleepMs(100);
    this.spi.closeSync();
    for (const line of [this.reset, this.dc, this.busy]) line.release();
  }
}

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  if (at < 0) return fallback;
  const value = Number(process.argv[at + 1]);
  if (!Number.isInteger(value) || value < 0) {
    console.error(`hello_panel: ${name} takes a number, not '${process.argv[at + 1]}'`);
    process.exit(64);
  }
  return value;
}

function main() {
  const chip = option('--chip', 0);
  let panel;
  try {
    panel = new Panel(chip, option('--reset', 17), option('--dc', 25), option('--busy', 24));
  } catch (e) {
    console.error(`hello_panel: cannot open the panel's GPIO lines or SPI: ${e.message}`);
    return 2;
  }
  try {
    panel.init();
    panel.show(drawing());
  } catch (e) {
    console.error(`hello_panel: ${e.message}`);
    return 3;
  } finally {
    panel.sleep();
  }
  console.log('hello_panel: the picture is on the panel');
  return 0;
}

process.exitCode = main();
